#pragma once

#include <cstdint>

#include "exact_maths/euler.hpp"
#include "exact_maths/vecmat.hpp"
#include "filters/lowpass.hpp"
#include "orientation/motion_class.hpp"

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

// The change filter has its own cutoff, even where it equals the inputs'.
constexpr float ORIENT_CHANGE_CUTOFF_HZ = 5.0f;

// What smoothing owns: the filtered change, the blend and the output it
// gives, which the next pass measures the change from.
struct smoothing_state {
    vec3 blend_angles;
    float orient_change;
    float orient_change_filtered;
    lowpass_history change_filter;
    vec3 output_angles;
    mat3 output_matrix;
};

// What the gain reads besides the change.
struct smoothing_inputs {
    std::uint8_t flags;
    std::uint8_t smoothing_level;
    motion motion_class;
    float sample_rate;
};

// Blends the Euler angles of framed_orient into output_angles with a gain
// that follows how far the orientation moved from the previous output, then
// rebuilds output_matrix from them. The first pass has no previous output:
// it measures from framed_orient itself and takes it whole.
void smooth_output(const mat3& framed_orient, const smoothing_inputs& in, bool first_pass, smoothing_state& out,
                   output_trig_memo& memo);

// Rotation angle between two orientations, 0 to pi.
double mat3_angle_between(const mat3& a, const mat3& b);
float filter_orient_change(float sample_rate, bool first_pass, smoothing_state& out);
// Gain for a filtered change x in radians, from the gyro flags, the motion
// class and the smoothing level.
double smoothing_gain(const smoothing_inputs& in, float x);
// Circular blend of each angle of `angles` with `blend_angles`; the result is
// written to both.
void blend_euler_angles(float gain, vec3& angles, vec3& blend_angles, const output_trig_memo& memo);
// Folds an elevation beyond +-pi/2 and wraps azimuth and roll into +-pi.
void wrap_euler_angles(vec3& angles, vec3& destination);

}  // namespace tavrix
