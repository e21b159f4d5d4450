// The library's whole memory for one unit: its state record and its status,
// with the boundary record layouts and the constants of their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "api/config_block.hpp"
#include "api/raw_record.hpp"
#include "conditioning/calibration.hpp"
#include "feedback/gyro_bias_feedback.hpp"
#include "orientation/motion_class.hpp"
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

// Bits of internal_flags.
constexpr std::uint8_t WAS_MOVING = 0x01;
constexpr std::uint8_t SNAP_NEXT = 0x02;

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
    decoded_sample sample;
    std::uint8_t warmup_count;
    std::uint8_t previous_counter;
    float sample_rate;
    sensor_calibration calibration;
    calibrated_inputs calibrated;
    vec3 mag_dir;
    lowpass_history accel_filter[3];
    vec3 accel_filtered;
    vec3 accel_quick;
    gyro_bias_state bias;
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
    motion motion_class;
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

static_assert(sizeof(result_record) == 36);
static_assert(sizeof(vec3) == 12 && sizeof(mat3) == 36);
static_assert(sizeof(lowpass_history) == 24);
static_assert(offsetof(unit_state, config) == 0);
// The host's view and the library's must never hold a reference or a pointer:
// the records are copied bit for bit and zero at load.
static_assert(std::is_trivially_copyable_v<unit_state>);
static_assert(std::is_standard_layout_v<unit_state>);

}  // namespace tavrix
