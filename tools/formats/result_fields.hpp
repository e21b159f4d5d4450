// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The 36-byte result record read back into numbers, and the names its fields
// take in the replay CSV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/result_record.hpp"

namespace tavrix::tool {

struct decoded_result {
    int count = 0;                       // 3 angles, 9 matrix elements or 4 quaternion components
    double values[MAX_RESULT_VALUES]{};  // angles in radians; matrix row-major; quaternion scalar first
};

// Column names of an output mode: azimuth_deg.., m00..m22 or q0..q3; empty
// for an unknown mode.
std::vector<std::string> result_columns(std::uint8_t output_mode);

// Reads the record as the library wrote it for `output_mode`, in fixed
// point or floats; fixed-point values are scaled back to radians or units.
decoded_result decode_result(const std::uint8_t* record, std::uint8_t output_mode, bool float_output);

double radians_to_degrees(double radians);
double degrees_to_radians(double degrees);

}  // namespace tavrix::tool
