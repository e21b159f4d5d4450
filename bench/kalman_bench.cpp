// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Nanoseconds per record of the two-gyro Kalman estimator, from raw record to
// estimate, on the same looping streams as the classic chain's benchmarks.
// The counter state_bytes is the size of one unit's state.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_input.hpp"
#include "kalman/estimator.hpp"

namespace tavrix::bench {

namespace {

void kalman_benchmark(benchmark::State& state, motion_input input) {
    const looping_input stream = make_looping_input(input);
    const auto unit = std::make_unique<kalman::estimator_unit>();
    kalman::load_calibration_record(*unit, stream.calibration.data());
    const std::size_t n = stream.records.size();
    kalman::estimate e{};
    // One pass first, so that the filter runs and its reference field is set.
    for (std::size_t i = 0; i < n; ++i) {
        kalman::process_record(*unit, stream.records[i].data(), e);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        kalman::process_record(*unit, stream.records[next].data(), e);
        next = next + 1 == n ? 0 : next + 1;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(e);
    state.SetItemsProcessed(state.iterations());
    state.counters["state_bytes"] = double(sizeof(kalman::estimator_unit));
}

}  // namespace

}  // namespace tavrix::bench

int main(int argc, char** argv) {
    using tavrix::bench::motion_input;
    for (const motion_input input : {motion_input::still, motion_input::moving}) {
        const std::string name = "kalman/" + std::string(tavrix::bench::input_name(input));
        benchmark::RegisterBenchmark(name.c_str(), tavrix::bench::kalman_benchmark, input);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
