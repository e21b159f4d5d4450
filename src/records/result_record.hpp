// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The host's 36-byte result record and how its fields read back: the library
// writes it (output/encoding), the tools and the replay library read it
// through result_values.
#pragma once

#include <cstdint>
#include <cstring>

#include "tavrixalg.h"

namespace tavrix {

struct result_record {
    std::uint8_t bytes[TAVRIX_RESULT_SIZE];
};
static_assert(sizeof(result_record) == 36);

// The most values a result carries: the nine elements of a matrix.
constexpr int MAX_RESULT_VALUES = 9;

// Values a result carries in `output_mode`: 3 angles, 9 matrix elements or
// 4 quaternion components; 0 for an unknown mode (the library writes zeros).
constexpr int result_value_count(std::uint8_t output_mode) {
    switch (output_mode) {
        case TAVRIX_OUTPUT_ANGLES:
            return 3;
        case TAVRIX_OUTPUT_MATRIX:
            return 9;
        case TAVRIX_OUTPUT_QUATERNION:
            return 4;
        default:
            return 0;
    }
}

// Counts per radian (angles) or per unit (matrix, quaternion) of the fixed-
// point form.
constexpr double result_fixed_scale(std::uint8_t output_mode) {
    return output_mode == TAVRIX_OUTPUT_ANGLES ? TAVRIX_OUTPUT_ANGLE_SCALE : TAVRIX_OUTPUT_UNIT_SCALE;
}

// Reads the record as the library wrote it for `output_mode`, as 32-bit floats
// or 16-bit fixed point scaled back to radians or units, into `values`
// (angles azimuth first; the matrix row-major; the quaternion scalar first).
// Answers how many values it wrote. Every host the library runs on is
// little-endian, as the record is.
inline int result_values(const std::uint8_t* record, std::uint8_t output_mode, bool float_output,
                         double (&values)[MAX_RESULT_VALUES]) {
    const int count = result_value_count(output_mode);
    const double scale = result_fixed_scale(output_mode);
    for (int i = 0; i < count; ++i) {
        if (float_output) {
            float value;
            std::memcpy(&value, record + 4 * i, sizeof value);
            values[i] = double(value);
        } else {
            std::int16_t value;
            std::memcpy(&value, record + 2 * i, sizeof value);
            values[i] = value / scale;
        }
    }
    return count;
}

}  // namespace tavrix
