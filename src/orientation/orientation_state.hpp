// What the orientation stage owns: the estimate of the present pass and what
// it keeps of the previous one. Orientation matrices follow the one Euler
// convention; angle triples are azimuth, elevation, roll in radians.
#pragma once

#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "orientation/motion_class.hpp"

namespace tavrix {

// Bits of internal_flags.
constexpr std::uint8_t WAS_MOVING = 0x01;

// What one pass leaves for the next to compare with.
struct orientation_history {
    vec3 prev_mag_dir;
    vec3 prev_accel_quick;
    mat3 prev_abs_orient;
    mat3 prev_orientation;
    mat3 prev_sensor_orient;
};

struct orientation_state {
    std::uint8_t internal_flags;
    // From gravity and the magnetic direction alone, and its turn since the
    // previous pass.
    mat3 abs_orient;
    mat3 abs_delta;
    vec3 abs_angles;
    // The previous sensor orientation carried on by one gyro step.
    mat3 gyro_orient;
    vec3 gyro_angles;
    vec3 step_angles;
    float step_size_sq;
    vec3 last_step_angles;
    // The merged estimate: sensor_orient turned by the correction.
    mat3 sensor_orient;
    mat3 correction;
    mat3 orientation;
    std::uint8_t still_count;
    motion motion_class;
    orientation_history history;
};

}  // namespace tavrix
