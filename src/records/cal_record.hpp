// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The host's 336-byte calibration record: where its values lie and the
// marker that says it is one. The library, the Kalman estimator, the
// simulator and the calibration fit all read and write it through this.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "tavrixalg.h"

namespace tavrix {

constexpr std::size_t CAL_RECORD_BYTES = TAVRIX_CAL_RECORD_SIZE;
using cal_record_bytes = std::array<std::uint8_t, CAL_RECORD_BYTES>;

// Offsets in the calibration record of the values the library reads: little-
// endian 32-bit floats, vectors of three and row-major 3x3 matrices.
namespace cal_layout {
constexpr std::size_t MARKER = 2;
constexpr std::size_t MAG_OFFSET = 32;
constexpr std::size_t MAG_MATRIX = 44;
constexpr std::size_t ACCEL_OFFSET = 160;
constexpr std::size_t ACCEL_MATRIX = 172;
constexpr std::size_t GYRO_OFFSET = 288;
constexpr std::size_t GYRO_MATRIX = 300;
constexpr std::uint16_t VALID_MARKER = TAVRIX_CAL_MARKER;
}  // namespace cal_layout

// The record's marker, little-endian.
constexpr std::uint16_t calibration_marker(const std::uint8_t* cal) {
    return static_cast<std::uint16_t>(cal[cal_layout::MARKER] | cal[cal_layout::MARKER + 1] << 8);
}

// Writes `marker` where calibration_marker reads it.
constexpr void set_calibration_marker(std::uint8_t* cal, std::uint16_t marker) {
    cal[cal_layout::MARKER] = static_cast<std::uint8_t>(marker & 0xFFu);
    cal[cal_layout::MARKER + 1] = static_cast<std::uint8_t>(marker >> 8);
}

// Writes `value` as the record's little-endian 32-bit float at `offset`.
inline void write_cal_float(std::uint8_t* cal, std::size_t offset, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b) {
        cal[offset + std::size_t(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
}

}  // namespace tavrix
