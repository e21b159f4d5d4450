// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <benchmark/benchmark.h>

#include "bench_registry.hpp"

int main(int argc, char** argv) {
    tavrix::bench::register_pass_benchmarks();
    tavrix::bench::register_floor_benchmarks();
    benchmark::Initialize(&argc, argv);
    // Both registration functions run first; any argument that Google Benchmark does not recognise
    // ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
