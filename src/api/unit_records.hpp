// The library's whole memory for one unit: its state record and its status,
// with the boundary record layouts and the constants of their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "rotmath/vecmat.hpp"
#include "tavrixalg.h"

namespace tavrix {

constexpr int MAX_UNITS = TAVRIX_MAX_UNITS;

// Phases of a unit; any other stored value behaves like 0 (never prepared).
constexpr std::uint8_t PHASE_NONE = 0;
constexpr std::uint8_t PHASE_IDLE = 2;
constexpr std::uint8_t PHASE_WARMUP = 3;
constexpr std::uint8_t PHASE_INITIALISING = 4;
constexpr std::uint8_t PHASE_RUNNING = 5;

constexpr std::uint8_t STATUS_RUNNING = TAVRIX_STATUS_RUNNING;

constexpr std::uint8_t FLAG_GYRO_X = TAVRIX_FLAG_GYRO_X;
constexpr std::uint8_t FLAG_GYRO_Y = TAVRIX_FLAG_GYRO_Y;
constexpr std::uint8_t FLAG_ZERO_AT_START = TAVRIX_FLAG_ZERO_AT_START;
constexpr std::uint8_t FLAG_FLOAT_OUTPUT = TAVRIX_FLAG_FLOAT_OUTPUT;
constexpr std::uint8_t FLAG_NO_HOLD = TAVRIX_FLAG_NO_HOLD;
constexpr std::uint8_t GYRO_FLAGS = FLAG_GYRO_X | FLAG_GYRO_Y;
constexpr std::uint8_t GYRO_WRITE_PATTERN = TAVRIX_GYRO_WRITE_PATTERN;

constexpr std::uint8_t OUTPUT_ANGLES = TAVRIX_OUTPUT_ANGLES;
constexpr std::uint8_t OUTPUT_MATRIX = TAVRIX_OUTPUT_MATRIX;
constexpr std::uint8_t OUTPUT_QUATERNION = TAVRIX_OUTPUT_QUATERNION;

// Bits of internal_flags.
constexpr std::uint8_t WAS_MOVING = 0x01;
constexpr std::uint8_t SNAP_NEXT = 0x02;

constexpr std::uint8_t MOTION_STILL = 0;
constexpr std::uint8_t MOTION_ACCEL_MAGNITUDE = 2;
constexpr std::uint8_t MOTION_ACCEL_CHANGE = 3;
constexpr std::uint8_t MOTION_RATE = 4;
constexpr std::uint8_t MOTION_SETTLING = 6;

constexpr int BIAS_WINDOW = 30;

using unit_config = tavrix_unit_config;

struct raw_record {
    std::uint8_t bytes[TAVRIX_RAW_RECORD_SIZE];
};

struct result_record {
    std::uint8_t bytes[TAVRIX_RESULT_SIZE];
};

// What persists of one low-pass stage between updates; a single-channel
// stage uses entry 0 of each half.
struct lowpass_history {
    float prev_input[3];
    float prev_output[3];
};

struct unit_status {
    std::uint8_t phase;
};

// Angle triples (vec3) are always azimuth, elevation, roll, in radians.
struct unit_state {
    unit_config config;
    std::uint8_t internal_flags;
    raw_record raw;
    std::uint8_t sample_counter;
    std::uint8_t channel_faults;
    float volts[8];
    std::uint8_t warmup_count;
    std::int32_t counter_modulus;
    std::uint8_t previous_counter;
    float sample_rate;
    vec3 mag_offset;
    mat3 mag_matrix;
    vec3 mag_cal;
    vec3 mag_dir;
    vec3 accel_offset;
    mat3 accel_matrix;
    vec3 accel_cal;
    lowpass_history accel_filter[3];
    vec3 accel_filtered;
    vec3 accel_quick;
    vec3 gyro_scale;
    vec3 gyro_bias;
    vec3 rate;
    float bias_window_x[BIAS_WINDOW];
    float bias_window_y[BIAS_WINDOW];
    float bias_window_z[BIAS_WINDOW];
    float bias_sum[3];
    std::uint16_t bias_window_pos;
    mat3 abs_orient;
    mat3 abs_delta;
    vec3 abs_angles;
    mat3 gyro_orient;
    vec3 gyro_angles;
    vec3 step_angles;
    float step_size_sq;
    mat3 sensor_orient;
    mat3 correction;
    mat3 orientation;
    mat3 framed_orient;
    vec3 output_angles;
    mat3 output_matrix;
    std::uint8_t still_count;
    std::uint8_t motion_class;
    vec3 prev_mag_dir;
    vec3 prev_accel_quick;
    vec3 last_step_angles;
    mat3 prev_abs_orient;
    mat3 prev_orientation;
    mat3 prev_sensor_orient;
    vec3 blend_angles;
    float orient_change;
    float orient_change_filtered;
    lowpass_history change_filter;
    mat3 reference_matrix;
    mat3 alignment_matrix;
    result_record result;
};

static_assert(sizeof(unit_config) == 20);
static_assert(offsetof(unit_config, error_code) == 4);
static_assert(offsetof(unit_config, flags) == 5);
static_assert(offsetof(unit_config, output_mode) == 6);
static_assert(offsetof(unit_config, smoothing_level) == 7);
static_assert(offsetof(unit_config, reference_angles) == 8);
static_assert(offsetof(unit_config, alignment_angles) == 14);
static_assert(sizeof(raw_record) == 20);
static_assert(sizeof(result_record) == 36);
static_assert(sizeof(vec3) == 12 && sizeof(mat3) == 36);
static_assert(sizeof(lowpass_history) == 24);
static_assert(offsetof(unit_state, config) == 0);
// The host's view and the library's must never hold a reference or a pointer:
// the records are copied bit for bit and zero at load.
static_assert(std::is_trivially_copyable_v<unit_state>);
static_assert(std::is_standard_layout_v<unit_state>);

// Offsets in the calibration record of the values the library reads.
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

}  // namespace tavrix
