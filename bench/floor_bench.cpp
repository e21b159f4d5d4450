// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The floor: per pass, only the maths calls of the pass as its steps are
// written, on the arguments that pass meets (floor_model.hpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "bench_cases.hpp"
#include "bench_registry.hpp"
#include "floor_model.hpp"

namespace tavrix::bench {

namespace {

// Where each pass's calls begin in the lists.
struct pass_start {
    std::uint32_t sincos, asin, atan, acos, atan2, sqrt;
};

struct floor_passes {
    maths_call_list calls;
    std::vector<pass_start> starts;  // one more than there are passes
};

pass_start start_of(const maths_call_list& calls) {
    const maths_call_counts n = counts_of(calls);
    return {std::uint32_t(n.sincos), std::uint32_t(n.asin),  std::uint32_t(n.atan),
            std::uint32_t(n.acos),   std::uint32_t(n.atan2), std::uint32_t(n.sqrt)};
}

// One pass over the case's input, noting each pass's calls.
floor_passes record_passes(const bench_case& c) {
    const auto lib = std::make_unique<library_state>();
    std::size_t next[MAX_UNITS] = {};
    start_units(*lib, c, 1, next);
    const std::vector<sim::record_bytes>& records = case_input(c).records;
    std::uint8_t result[TAVRIX_RESULT_SIZE];
    floor_passes out;
    out.starts.push_back(start_of(out.calls));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const unit_state before = lib->unit_table[0];
        library_compute(*lib, 0, records[next[0]].data(), result);
        next[0] = next[0] + 1 == records.size() ? 0 : next[0] + 1;
        add_pass_calls(before, lib->unit_table[0], out.calls);
        out.starts.push_back(start_of(out.calls));
    }
    return out;
}

// How the floor's calls follow each other. Independent calls overlap in the
// processor (a throughput); in a pass most calls wait for an earlier result,
// so the sequential floor makes each argument wait for the sum of the results
// before it (one multiply and one add per call carry that dependency).
enum class call_order { independent, sequential };

template <call_order Order>
double argument(double x, double sum) {
    if constexpr (Order == call_order::sequential) {
        return x + sum * 0.0;
    } else {
        (void)sum;
        return x;
    }
}

template <call_order Order>
void floor_benchmark(benchmark::State& state, bench_case c) {
    const floor_passes floor = record_passes(c);
    const maths_call_list& calls = floor.calls;
    const std::size_t passes = floor.starts.size() - 1;
    std::size_t p = 0;
    double sum = 0;

    for (auto _ : state) {
        const pass_start& from = floor.starts[p];
        const pass_start& to = floor.starts[p + 1];
        for (std::uint32_t i = from.sincos; i < to.sincos; ++i) {
            const double x = argument<Order>(calls.sincos[i], sum);
            sum += std::sin(x);
            sum += std::cos(x);
        }
        for (std::uint32_t i = from.asin; i < to.asin; ++i) {
            sum += std::asin(argument<Order>(double(calls.asin[i]), sum));
        }
        for (std::uint32_t i = from.atan; i < to.atan; ++i) {
            sum += std::atan(argument<Order>(double(calls.atan[i]), sum));
        }
        for (std::uint32_t i = from.acos; i < to.acos; ++i) {
            sum += std::acos(argument<Order>(double(calls.acos[i]), sum));
        }
        for (std::uint32_t i = from.atan2; i < to.atan2; ++i) {
            sum += std::atan2(argument<Order>(double(calls.atan2_y[i]), sum), double(calls.atan2_x[i]));
        }
        for (std::uint32_t i = from.sqrt; i < to.sqrt; ++i) {
            sum += std::sqrt(argument<Order>(calls.sqrt[i], sum));
        }
        p = p + 1 == passes ? 0 : p + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());

    const maths_call_counts n = counts_of(calls);
    const double per_pass = 1.0 / double(passes);
    state.counters["sincos"] = double(n.sincos) * per_pass;
    state.counters["asin"] = double(n.asin) * per_pass;
    state.counters["atan"] = double(n.atan) * per_pass;
    state.counters["acos"] = double(n.acos) * per_pass;
    state.counters["atan2"] = double(n.atan2) * per_pass;
    state.counters["sqrt"] = double(n.sqrt) * per_pass;
}

}  // namespace

void register_floor_benchmarks() {
    for (const bench_case& c : bench_cases()) {
        const std::string name = "floor/" + case_name(c);
        benchmark::RegisterBenchmark(name.c_str(), floor_benchmark<call_order::independent>, c);
        const std::string sequential = "floor_sequential/" + case_name(c);
        benchmark::RegisterBenchmark(sequential.c_str(), floor_benchmark<call_order::sequential>, c);
    }
}

}  // namespace tavrix::bench
