// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "output/smoothing.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "exact_maths/euler.hpp"
#include "exact_maths/numeric.hpp"
#include "records/config_block.hpp"

namespace tavrix {

namespace {

constexpr double DEGREES_PER_RADIAN = 57.295780490442965;  // 180 / 3.1415926
constexpr float MOVING_MIN_GAIN = 0.2f;
constexpr float STILL_MAX_GAIN = 0.02f;

double clamp_gain_law(double d, double low, float low_value, double high, float high_value) {
    if (d < low) {
        return low_value;
    }
    if (d > high) {
        return high_value;
    }
    return d;
}

// The pair remembered for `known`, if `angle` is that very angle; a zero
// angle costs nothing anyway and must not match a memo of zeros.
angle_trig remembered_trig(float angle, float known, const angle_trig& known_trig) {
    if (angle != 0.0f && std::bit_cast<std::uint32_t>(angle) == std::bit_cast<std::uint32_t>(known)) {
        return known_trig;
    }
    return trig_of(angle);
}

// Subtracting pi or 2 pi: each result is stored before the next comparison.
void wrap_half_turn(float& angle) {
    if (angle > PI_AS_PRINTED) {
        angle = store_float(angle - TWO_PI_AS_PRINTED);
    } else if (angle < -PI_AS_PRINTED) {
        angle = store_float(angle + TWO_PI_AS_PRINTED);
    }
}

}  // namespace

double mat3_angle_between(const mat3& a, const mat3& b) {
    // Only the trace of a * transpose(b) is needed: its diagonal elements are
    // row r of a with row r of b, each rounded as the full product would be.
    float p[3];
    for (int r = 0; r < 3; ++r) {
        p[r] = store_float(double(a[3 * r]) * b[3 * r] + double(a[3 * r + 1]) * b[3 * r + 1] +
                           double(a[3 * r + 2]) * b[3 * r + 2]);
    }
    const double x = ((double(p[0]) + p[1] + p[2]) - 1.0) * 0.5;
    if (x > 1.0) {
        return 0.0;
    }
    const float xf = store_float(x);
    if (xf < -1.0f) {
        return PI_AS_PRINTED_F;
    }
    return std::acos(double(xf));
}

float filter_orient_change(float sample_rate, bool first_pass, smoothing_state& out) {
    const lowpass_stage stage{ORIENT_CHANGE_CUTOFF_HZ, sample_rate, 1};
    lowpass_apply(stage, &out.orient_change, out.change_filter, &out.orient_change_filtered, first_pass);
    return out.orient_change_filtered;
}

double smoothing_gain(const smoothing_inputs& in, float x) {
    const double c = double(x) * DEGREES_PER_RADIAN;
    double d = ((c * c) * c) * 0.0625;
    const bool gyro = (in.flags & GYRO_FLAGS) != 0;
    if (gyro && in.motion_class != motion::still) {
        d = clamp_gain_law(d, 0.2, MOVING_MIN_GAIN, 1.0, 1.0f);
    } else if (gyro) {
        d = clamp_gain_law(d, 0.0, 0.0f, 0.02, STILL_MAX_GAIN);
    } else {
        d = clamp_gain_law(d, 0.0, 0.0f, 1.0, 1.0f);
    }
    return (in.smoothing_level * (d - 1.0) + 10.0) * 0.1;
}

void blend_euler_angles(float gain, vec3& angles, vec3& blend_angles, const output_trig_memo& memo) {
    const float keep = store_float(1.0 - double(gain));
    for (int i = 0; i < 3; ++i) {
        // A value that is not finite would survive every later blend (the
        // snap pass multiplies it by 0): start again from 0 instead.
        const float previous = std::isfinite(blend_angles[i]) ? blend_angles[i] : 0.0f;
        const angle_trig p = remembered_trig(previous, memo.angles[i], memo.trig[i]);
        const angle_trig n = trig_of(angles[i]);
        const float y = store_float(double(keep) * p.sin + double(gain) * n.sin);
        const float x = store_float(double(keep) * p.cos + double(gain) * n.cos);
        const float blended = store_float(guarded_atan2(y, x));
        angles[i] = blended;
        blend_angles[i] = blended;
    }
}

void wrap_euler_angles(vec3& angles, vec3& destination) {
    float& azimuth = angles[0];
    float& elevation = angles[1];
    float& roll = angles[2];
    if (elevation > HALF_PI_AS_PRINTED) {
        azimuth = store_float(azimuth + PI_AS_PRINTED);
        elevation = store_float(PI_AS_PRINTED - elevation);
        roll = store_float(roll + PI_AS_PRINTED);
    } else if (elevation < -HALF_PI_AS_PRINTED) {
        azimuth = store_float(azimuth + PI_AS_PRINTED);
        elevation = store_float(-PI_AS_PRINTED - elevation);
        roll = store_float(roll + PI_AS_PRINTED);
    }
    wrap_half_turn(azimuth);
    wrap_half_turn(roll);
    destination = angles;
}

void smooth_output(const mat3& framed_orient, const smoothing_inputs& in, bool first_pass, smoothing_state& out,
                   output_trig_memo& memo) {
    if (first_pass) {
        mat3_copy(framed_orient, out.output_matrix);
    }
    out.orient_change = store_float(mat3_angle_between(framed_orient, out.output_matrix));
    filter_orient_change(in.sample_rate, first_pass, out);
    const float gain = first_pass ? 1.0f : store_float(smoothing_gain(in, out.orient_change_filtered));

    vec3 angles;
    mat3_to_euler(framed_orient, angles[0], angles[1], angles[2]);
    blend_euler_angles(gain, angles, out.blend_angles, memo);
    wrap_euler_angles(angles, out.output_angles);
    for (int i = 0; i < 3; ++i) {
        memo.angles[i] = out.output_angles[i];
        memo.trig[i] = trig_of(out.output_angles[i]);
    }
    euler_to_mat3(memo.trig[0], memo.trig[1], memo.trig[2], out.output_matrix);
}

}  // namespace tavrix
