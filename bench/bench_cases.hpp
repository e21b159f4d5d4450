// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The configurations the benchmarks run: each gyro configuration, still and
// moving input, each output form, with and without the azimuth hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/library.hpp"
#include "bench_input.hpp"

namespace tavrix::bench {

struct bench_case {
    std::uint8_t gyros;  // FLAG_GYRO_X and FLAG_GYRO_Y bits
    motion_input input;
    std::uint8_t output_mode;
    bool hold;  // FLAG_NO_HOLD clear: the still path keeps the gyro azimuth
};

std::vector<bench_case> bench_cases();
// "both/moving/quaternion", with "/hold" for the held azimuth.
std::string case_name(const bench_case& c);

// The input of the case's kind, made once.
const looping_input& case_input(const bench_case& c);

// Loads the calibration into units 0 .. units-1, sets the case's
// configuration (fixed-point output, zero at start) and runs each unit
// through its start-up and one pass over its input, unit u starting a
// quarter of the input later than unit u-1. `next` receives, per unit, the
// index of the record it takes next.
void start_units(library_state& lib, const bench_case& c, int units, std::size_t next[MAX_UNITS]);

}  // namespace tavrix::bench
