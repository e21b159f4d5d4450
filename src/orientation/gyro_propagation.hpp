// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

#include "orientation/orientation_state.hpp"

namespace tavrix {

// What a gyro step reads of this pass.
struct gyro_step_inputs {
    vec3 rate;  // rad/s, x and y
    float sample_rate;
    vec3 mag_dir;
};

// Carries prev_sensor_orient forward by one step into gyro_orient. The gyros
// measure at most two of the step's three angles; the others are solved so
// that the step turns prev_mag_dir into mag_dir. With neither gyro enabled
// step_angles and gyro_orient stay as the last step left them.
void propagate_gyros(std::uint8_t flags, const gyro_step_inputs& in, orientation_state& est);
void propagate_both_gyros(const gyro_step_inputs& in, orientation_state& est);
void propagate_gyro_x(const gyro_step_inputs& in, orientation_state& est);
void propagate_gyro_y(const gyro_step_inputs& in, orientation_state& est);

// a*sin(x) + b*cos(x) = c through t = tan(x/2). Returns 1 with two angles,
// or 0 with both angles 0.
int solve_half_angle(float a, float b, float c, float angles[2]);
// k2*t^2 + k1*t + k0 = 0. Returns 1 with two roots, or 0 leaving them alone.
int solve_quadratic(float k2, float k1, float k0, float roots[2]);

}  // namespace tavrix
