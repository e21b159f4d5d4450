#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// Carries prev_sensor_orient forward by one step into gyro_orient. The gyros
// measure at most two of the step's three angles; the others are solved so
// that the step turns prev_mag_dir into mag_dir.
void propagate_gyros(unit_state& unit);
void propagate_both_gyros(unit_state& unit);
void propagate_gyro_x(unit_state& unit);
void propagate_gyro_y(unit_state& unit);

// a*sin(x) + b*cos(x) = c through t = tan(x/2). Returns 1 with two angles,
// or 0 with both angles 0.
int solve_half_angle(float a, float b, float c, float angles[2]);
// k2*t^2 + k1*t + k0 = 0. Returns 1 with two roots, or 0 leaving them alone.
int solve_quadratic(float k2, float k1, float k0, float roots[2]);

}  // namespace tavrix
