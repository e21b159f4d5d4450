// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "bench_cases.hpp"

namespace tavrix::bench {

namespace {

// Only the three exact bit combinations get their own name; 0 and any value with other bits set
// fall to the default and read "none".
const char* gyro_name(std::uint8_t gyros) {
    switch (gyros) {
        case FLAG_GYRO_X:
            return "x";
        case FLAG_GYRO_Y:
            return "y";
        case FLAG_GYRO_X | FLAG_GYRO_Y:
            return "both";
        default:
            return "none";
    }
}

// Any code that is neither matrix nor quaternion, the angles code included, reads "angles".
const char* output_name(std::uint8_t mode) {
    switch (mode) {
        case std::uint8_t(output_mode::matrix):
            return "matrix";
        case std::uint8_t(output_mode::quaternion):
            return "quaternion";
        default:
            return "angles";
    }
}

}  // namespace

std::vector<bench_case> bench_cases() {
    std::vector<bench_case> cases;
    // Every integer from 0 up to both gyro bits together is taken; for each with each input kind,
    // three unheld cases and one held case follow.
    for (int gyros = 0; gyros <= (FLAG_GYRO_X | FLAG_GYRO_Y); ++gyros) {
        for (const motion_input input : {motion_input::still, motion_input::moving}) {
            for (const output_mode mode : {output_mode::angles, output_mode::matrix, output_mode::quaternion}) {
                cases.push_back({std::uint8_t(gyros), input, std::uint8_t(mode), false});
            }
            // The held variant is only built with angle output.
            cases.push_back({std::uint8_t(gyros), input, std::uint8_t(output_mode::angles), true});
        }
    }
    return cases;
}

std::string case_name(const bench_case& c) {
    std::string name =
        std::string(gyro_name(c.gyros)) + "/" + std::string(input_name(c.input)) + "/" + output_name(c.output_mode);
    return c.hold ? name + "/hold" : name;
}

// Both statics are built on the first call, whichever kind is asked for, and shared by every later
// call.
const looping_input& case_input(const bench_case& c) {
    static const looping_input still = make_looping_input(motion_input::still);
    static const looping_input moving = make_looping_input(motion_input::moving);
    return c.input == motion_input::still ? still : moving;
}

void start_units(library_state& lib, const bench_case& c, int units, std::size_t next[MAX_UNITS]) {
    const looping_input& input = case_input(c);
    const std::size_t n = input.records.size();
    unit_config config{};
    config.flags =
        static_cast<std::uint8_t>(GYRO_WRITE_PATTERN << 5 | FLAG_ZERO_AT_START | c.gyros | (c.hold ? 0 : FLAG_NO_HOLD));
    config.output_mode = c.output_mode;
    config.smoothing_level = 10;
    std::uint8_t result[TAVRIX_RESULT_SIZE];
    for (int u = 0; u < units; ++u) {
        library_caldata(lib, u, input.calibration.data());
        library_setconfig(lib, u, &config);
        // Unit u starts u/MAX_UNITS of the way through the stream; multiplying before dividing
        // truncates only once.
        next[u] = static_cast<std::size_t>(u) * n / MAX_UNITS;
        // Exactly n records wrap the index once, so next[u] ends where it began.
        for (std::size_t i = 0; i < n; ++i) {
            library_compute(lib, u, input.records[next[u]].data(), result);
            next[u] = next[u] + 1 == n ? 0 : next[u] + 1;
        }
    }
}

}  // namespace tavrix::bench
