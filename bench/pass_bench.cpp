// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Nanoseconds per record of running units: one unit, and four units fed in
// turn, each with its own stream position.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_cases.hpp"
#include "bench_registry.hpp"

namespace tavrix::bench {

namespace {

void pass_benchmark(benchmark::State& state, bench_case c, int units) {
    const auto lib = std::make_unique<library_state>();
    std::size_t next[MAX_UNITS] = {};
    start_units(*lib, c, units, next);
    const std::vector<sim::record_bytes>& records = case_input(c).records;
    const std::size_t n = records.size();
    std::uint8_t result[TAVRIX_RESULT_SIZE];

    for (auto _ : state) {
        for (int u = 0; u < units; ++u) {
            library_compute(*lib, u, records[next[u]].data(), result);
            next[u] = next[u] + 1 == n ? 0 : next[u] + 1;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(result);
    state.SetItemsProcessed(state.iterations() * units);
    state.counters["records"] = units;
}

}  // namespace

void register_pass_benchmarks() {
    for (const bench_case& c : bench_cases()) {
        for (const int units : {1, MAX_UNITS}) {
            const std::string name = "pass/" + case_name(c) + "/units:" + std::to_string(units);
            benchmark::RegisterBenchmark(name.c_str(), pass_benchmark, c, units);
        }
    }
}

}  // namespace tavrix::bench
