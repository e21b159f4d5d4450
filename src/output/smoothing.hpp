#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// Blends the Euler angles of framed_orient into output_angles with a gain
// that follows how far the orientation moved from the previous output, then
// rebuilds output_matrix from them.
void smooth_output(unit_state& unit, std::uint8_t phase);

// Rotation angle between two orientations, 0 to pi.
double mat3_angle_between(const mat3& a, const mat3& b);
float filter_orient_change(unit_state& unit, std::uint8_t phase);
// Gain for a filtered change x in radians, from the unit's gyro flags,
// motion_class and smoothing_level.
double smoothing_gain(const unit_state& unit, float x);
// Circular blend of each angle of `angles` with `blend_angles`; the result is
// written to both.
void blend_euler_angles(float gain, vec3& angles, vec3& blend_angles);
// Folds an elevation beyond +-pi/2 and wraps azimuth and roll into +-pi.
void wrap_euler_angles(vec3& angles, vec3& destination);

}  // namespace tavrix
