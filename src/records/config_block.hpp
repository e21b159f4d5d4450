// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The 20-byte configuration block a host reads and writes, and the constants
// of its fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tavrixalg.h"

namespace tavrix {

using unit_config = tavrix_unit_config;

constexpr std::uint8_t STATUS_RUNNING = TAVRIX_STATUS_RUNNING;

constexpr std::uint8_t FLAG_GYRO_X = TAVRIX_FLAG_GYRO_X;
constexpr std::uint8_t FLAG_GYRO_Y = TAVRIX_FLAG_GYRO_Y;
constexpr std::uint8_t FLAG_ZERO_AT_START = TAVRIX_FLAG_ZERO_AT_START;
constexpr std::uint8_t FLAG_FLOAT_OUTPUT = TAVRIX_FLAG_FLOAT_OUTPUT;
constexpr std::uint8_t FLAG_NO_HOLD = TAVRIX_FLAG_NO_HOLD;
constexpr std::uint8_t GYRO_FLAGS = FLAG_GYRO_X | FLAG_GYRO_Y;
constexpr std::uint8_t GYRO_WRITE_PATTERN = TAVRIX_GYRO_WRITE_PATTERN;

// Frame angles count this many units per half-turn (pi as printed, 3.1415926
// rad); the library turns a unit into radians with TAVRIX_CONFIG_ANGLE_UNIT,
// that ratio as a float.
constexpr double CONFIG_ANGLE_UNITS_PER_HALF_TURN = 32768.0;

// The values of output_mode.
enum class output_mode : std::uint8_t {
    angles = TAVRIX_OUTPUT_ANGLES,
    matrix = TAVRIX_OUTPUT_MATRIX,
    quaternion = TAVRIX_OUTPUT_QUATERNION,
};

static_assert(sizeof(unit_config) == 20);
static_assert(offsetof(unit_config, error_code) == 4);
static_assert(offsetof(unit_config, flags) == 5);
static_assert(offsetof(unit_config, output_mode) == 6);
static_assert(offsetof(unit_config, smoothing_level) == 7);
static_assert(offsetof(unit_config, reference_angles) == 8);
static_assert(offsetof(unit_config, alignment_angles) == 14);

}  // namespace tavrix
