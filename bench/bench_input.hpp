// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Simulated record streams for the benchmarks: a unit held still, or one
// swinging in all three angles, both with sensor noise. The streams loop
// without a seam: their length is a whole number of counter periods (256
// records) and of swing periods, so that a benchmark can cycle through them
// for as long as it likes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/calibration_model.hpp"
#include "sim/record_encoding.hpp"

namespace tavrix::bench {

enum class motion_input { still, moving };

std::string_view input_name(motion_input input);

struct looping_input {
    sim::cal_bytes calibration;
    std::vector<sim::record_bytes> records;
};

// Format-0 records, 160 per second.
looping_input make_looping_input(motion_input input, std::uint64_t seed = 1);

}  // namespace tavrix::bench
