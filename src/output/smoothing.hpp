#pragma once

#include "api/unit_records.hpp"
#include "rotmath/euler.hpp"

namespace tavrix {

// The sines and cosines of a unit's last output angles, kept beside its
// record: the next blend starts from those very angles whenever folding and
// wrapping left them as blended. Only an angle bit for bit equal to the one
// remembered takes its pair, and a memo of zeros matches none, so the memo
// never changes a result.
struct output_trig_memo {
    vec3 angles;
    angle_trig trig[3];
};

// Blends the Euler angles of framed_orient into output_angles with a gain
// that follows how far the orientation moved from the previous output, then
// rebuilds output_matrix from them.
void smooth_output(unit_state& unit, std::uint8_t phase, output_trig_memo& memo);
void smooth_output(unit_state& unit, std::uint8_t phase);

// Rotation angle between two orientations, 0 to pi.
double mat3_angle_between(const mat3& a, const mat3& b);
float filter_orient_change(unit_state& unit, std::uint8_t phase);
// Gain for a filtered change x in radians, from the unit's gyro flags,
// motion_class and smoothing_level.
double smoothing_gain(const unit_state& unit, float x);
// Circular blend of each angle of `angles` with `blend_angles`; the result is
// written to both.
void blend_euler_angles(float gain, vec3& angles, vec3& blend_angles, const output_trig_memo& memo);
void blend_euler_angles(float gain, vec3& angles, vec3& blend_angles);
// Folds an elevation beyond +-pi/2 and wraps azimuth and roll into +-pi.
void wrap_euler_angles(vec3& angles, vec3& destination);

}  // namespace tavrix
