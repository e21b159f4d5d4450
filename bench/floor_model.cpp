/*
 * Rebuilds, for one processing pass, the list of double maths calls and their arguments from the
 * unit's state before and after that pass. add_pass_calls runs the step helpers in a fixed order:
 * magnetic length, absolute orientation, gyro propagation, motion classification, motion path,
 * smoothing and quaternion encoding. Each helper appends to the shared list, recomputing
 * intermediate matrices and angles with library functions where a later argument depends on them.
 * A helper that tests a condition first leaves that call out for the pass. counts_of gives the
 * list sizes, which serve as per-pass offsets.
 */
#include "floor_model.hpp"

#include <cmath>

#include "exact_maths/euler.hpp"
#include "orientation/gyro_propagation.hpp"
#include "orientation/motion.hpp"
#include "output/smoothing.hpp"

namespace tavrix::bench {

namespace {

// The guarded functions leave the maths function uncalled outside its domain.
void add_asin(maths_call_list& calls, float x) {
    // The interval is open: ±1 exactly and NaN are dropped.
    if (x > -1.0f && x < 1.0f) {
        calls.asin.push_back(x);
    }
}

void add_atan2(maths_call_list& calls, float y, float x) {
    // Both vectors grow together, so atan2_y and atan2_x stay index-aligned; only x decides.
    if (x != 0.0f) {
        calls.atan2_y.push_back(y);
        calls.atan2_x.push_back(x);
    }
}

void add_length(maths_call_list& calls, const vec3& v) {
    // The sqrt argument is the squared length, summed in double in a fixed order.
    calls.sqrt.push_back((double(v[0]) * v[0] + double(v[1]) * v[1]) + double(v[2]) * v[2]);
}

// One sincos per angle, three per matrix.
void add_euler_to_mat3(maths_call_list& calls, float azimuth, float elevation, float roll) {
    calls.sincos.push_back(azimuth);
    calls.sincos.push_back(elevation);
    calls.sincos.push_back(roll);
}

void add_angle_from_terms(maths_call_list& calls, float sine_term, float cosine_term, float c) {
    const float h = float(sine_term / double(c));
    add_asin(calls, h);
    // A second arcsine only near the ends: h = 0.95 gives two calls, h = 0.5 gives one.
    if (std::fabs(h) >= 0.94) {
        add_asin(calls, float(cosine_term / double(c)));
    }
}

void add_mat3_to_euler(maths_call_list& calls, const mat3& m) {
    // The sqrt argument is pushed unconditionally; c then picks the later branches.
    const double c_sq =
        0.5 * (((double(m[0]) * m[0] + double(m[1]) * m[1]) + double(m[5]) * m[5]) + double(m[8]) * m[8]);
    calls.sqrt.push_back(c_sq);
    const float c = float(std::sqrt(c_sq));
    add_asin(calls, std::fabs(m[2]) > 0.94 ? c : -m[2]);
    // A zero c takes one atan2 instead of the two angle-from-terms arcsines.
    if (c == 0.0f) {
        add_atan2(calls, float(double(m[7]) - m[3]), float(double(m[6]) + m[4]));
        return;
    }
    add_angle_from_terms(calls, m[1], m[0], c);
    add_angle_from_terms(calls, m[5], m[8], c);
}

void add_solve_half_angle(maths_call_list& calls, float a, float b, float c) {
    // These coefficients form the quadratic k2 t² + k1 t + k0; with k2 and k1 both zero there is
    // no equation and no call.
    const float k2 = float(double(b) + c);
    const float k1 = float(double(a) * -2.0);
    const float k0 = float(double(c) - b);
    if (k2 == 0.0f && k1 == 0.0f) {
        return;
    }
    if (k2 != 0.0f && k0 != 0.0f) {
        // For a = 0, b = 1, c = 0: k2 = 1, k1 = 0, k0 = -1, so the discriminant is (0 + 4) * 0.25
        // = 1, one sqrt, then two atan calls. A negative discriminant adds nothing.
        const double discriminant = (double(k1) * k1 - double(k2) * k0 * 4.0) * 0.25;
        if (discriminant < 0.0) {
            return;
        }
        calls.sqrt.push_back(discriminant);
    }
    float roots[2];
    solve_quadratic(k2, k1, k0, roots);
    calls.atan.push_back(roots[0]);
    calls.atan.push_back(roots[1]);
}

// E(s0, s1, 0) applied to the previous magnetic vector, then the arcsine.
void add_roll_by_arcsine(maths_call_list& calls, const unit_state& before, const unit_state& after, float s0,
                         float s1) {
    // The step matrix for s0 and s1 is both counted and rebuilt, since the arcsine argument needs
    // the previous magnetic vector rotated by it.
    add_euler_to_mat3(calls, s0, s1, 0.0f);
    mat3 e;
    euler_to_mat3(s0, s1, 0.0f, e);
    vec3 q;
    mat3_mul_vec3(e, before.estimate.history.prev_mag_dir, q);
    // A q[0]² of exactly 1 would zero the denominator below, so no arcsine is added.
    if (double(q[0]) * q[0] == 1.0) {
        return;
    }
    const vec3& m = after.filtered.mag_dir;
    add_asin(calls, float((double(q[2]) * m[1] - double(q[1]) * m[2]) / (1.0 - double(q[0]) * q[0])));
}

void add_propagation(maths_call_list& calls, const unit_state& before, const unit_state& after) {
    const vec3& s = after.estimate.step_angles;
    const vec3& m = after.filtered.mag_dir;
    const vec3& p = before.estimate.history.prev_mag_dir;
    switch (after.config.flags & GYRO_FLAGS) {
        case FLAG_GYRO_X | FLAG_GYRO_Y:
            add_roll_by_arcsine(calls, before, after, s[0], s[1]);
            break;
        case FLAG_GYRO_X: {
            add_euler_to_mat3(calls, s[0], 0.0f, 0.0f);
            mat3 e;
            euler_to_mat3(s[0], 0.0f, 0.0f, e);
            vec3 q;
            mat3_mul_vec3(e, p, q);
            // A NaN passes this negated test, so the two solves are added then.
            if (!(std::fabs(q[2]) < 0.01)) {
                add_solve_half_angle(calls, -m[2], m[1], q[1]);
                add_solve_half_angle(calls, -m[2], q[0], m[0]);
            }
            break;
        }
        case FLAG_GYRO_Y:
            if (!(std::fabs(m[1]) < 0.01)) {
                // The same sine and cosine of s1 feed the coefficients of the half-angle solve.
                calls.sincos.push_back(s[1]);
                const double sin_s1 = std::sin(double(s[1]));
                const double cos_s1 = std::cos(double(s[1]));
                add_solve_half_angle(calls, float(cos_s1 * p[1]), float(cos_s1 * p[0]), float(sin_s1 * p[2] + m[0]));
                add_roll_by_arcsine(calls, before, after, s[0], s[1]);
            }
            break;
        default:
            // Returning here skips the step matrix's three sincos calls; every other path, skipped
            // solves included, reaches them.
            return;  // no gyro: no step is built
    }
    add_euler_to_mat3(calls, s[0], s[1], s[2]);
}

void add_classification(maths_call_list& calls, const unit_state& before, const unit_state& after) {
    for (int i = 0; i < 3; ++i) {
        // Any calibrated rate beyond the threshold ends classification with no call.
        if (std::fabs(double(after.calibrated.rate[i])) > 0.17453292222222222) {
            return;
        }
    }
    const vec3& a = after.filtered.accel_quick;
    if ((double(a[0]) * a[0] + double(a[1]) * a[1]) + double(a[2]) * a[2] > 1.2) {
        return;
    }
    const vec3& p = before.estimate.history.prev_accel_quick;
    const double d0 = double(a[0]) - p[0], d1 = double(a[1]) - p[1], d2 = double(a[2]) - p[2];
    // Otherwise one sqrt on the squared change from the previous quick acceleration.
    calls.sqrt.push_back((d0 * d0 + d1 * d1) + d2 * d2);
}

void add_limit_correction(maths_call_list& calls, const unit_state& before, const unit_state& after) {
    add_mat3_to_euler(calls, before.estimate.correction);
    calls.sqrt.push_back(after.estimate.step_size_sq);
    // The correction as the step found it, with this pass's step and rate.
    orientation_state at_limit = before.estimate;
    // A copy of the prior estimate with this pass's step size gives the correction angles that the
    // new step sees.
    at_limit.step_size_sq = after.estimate.step_size_sq;
    const vec3 a = limited_correction_angles(after.timing.sample_rate, at_limit);
    add_euler_to_mat3(calls, a[0], a[1], a[2]);
}

void add_motion_path(maths_call_list& calls, const unit_state& before, const unit_state& after) {
    // Moving passes take the limited correction; still passes with the hold add the gyro
    // orientation's angles and a matrix mixing gyro azimuth with absolute elevation and roll;
    // still passes without the hold add nothing.
    if (after.estimate.motion_class != motion::still) {
        add_limit_correction(calls, before, after);
    } else if (!(after.config.flags & FLAG_NO_HOLD)) {
        add_mat3_to_euler(calls, after.estimate.gyro_orient);
        add_euler_to_mat3(calls, after.estimate.gyro_angles[0], after.estimate.abs_angles[1],
                          after.estimate.abs_angles[2]);
    }
}

void add_smoothing(maths_call_list& calls, const unit_state& before, const unit_state& after) {
    mat3 previous_transposed;
    mat3_transpose(before.output.smoothing.output_matrix, previous_transposed);
    mat3 p;
    mat3_mul(after.output.frames.framed_orient, previous_transposed, p);
    // x is (trace - 1) / 2 of the change since the previous output; acos is counted only inside
    // the tested range, and NaN passes both tests.
    const double x = ((double(p[0]) + p[4] + p[8]) - 1.0) * 0.5;
    if (!(x > 1.0) && !(float(x) < -1.0f)) {
        calls.acos.push_back(float(x));
    }

    add_mat3_to_euler(calls, after.output.frames.framed_orient);
    vec3 next;
    mat3_to_euler(after.output.frames.framed_orient, next[0], next[1], next[2]);
    // Measured passes are running ones: the gain always follows the change.
    const smoothing_inputs inputs{after.config.flags, after.config.smoothing_level, after.estimate.motion_class,
                                  after.timing.sample_rate};
    // Example: gain 0.25 gives keep 0.75.
    const float gain = float(smoothing_gain(inputs, after.output.smoothing.orient_change_filtered));
    const float keep = float(1.0 - double(gain));
    for (int i = 0; i < 3; ++i) {
        // A non-finite previous angle blends as 0.
        const float previous =
            std::isfinite(before.output.smoothing.blend_angles[i]) ? before.output.smoothing.blend_angles[i] : 0.0f;
        calls.sincos.push_back(previous);
        calls.sincos.push_back(next[i]);
        // Example: previous 0, next π/2, gain 0.5 give y = x = 0.5 and an atan2 of π/4.
        const float y = float(double(keep) * std::sin(double(previous)) + double(gain) * std::sin(double(next[i])));
        const float x_blend =
            float(double(keep) * std::cos(double(previous)) + double(gain) * std::cos(double(next[i])));
        add_atan2(calls, y, x_blend);
    }
    add_euler_to_mat3(calls, after.output.smoothing.output_angles[0], after.output.smoothing.output_angles[1],
                      after.output.smoothing.output_angles[2]);
}

void add_encoding(maths_call_list& calls, const unit_state& after) {
    if (after.config.output_mode != std::uint8_t(output_mode::quaternion)) {
        return;
    }
    const mat3& m = after.output.smoothing.output_matrix;
    // Ties keep the earliest candidate; the identity gives t = 3, candidates 4, 0, 0, 0, and
    // sqrt(4).
    const double t = (double(m[0]) + m[4]) + m[8];
    const float candidates[4] = {float(1.0 + t), float((1.0 - t) + 2.0 * m[0]), float((1.0 - t) + 2.0 * m[4]),
                                 float((1.0 - t) + 2.0 * m[8])};
    int k = 0;
    for (int i = 1; i < 4; ++i) {
        if (candidates[i] > candidates[k]) {
            k = i;
        }
    }
    calls.sqrt.push_back(candidates[k]);
}

}  // namespace

maths_call_counts counts_of(const maths_call_list& calls) {
    // The atan2 count is taken from atan2_y, which always matches atan2_x in length.
    return {calls.sincos.size(), calls.asin.size(),    calls.atan.size(),
            calls.acos.size(),   calls.atan2_y.size(), calls.sqrt.size()};
}

void add_pass_calls(const unit_state& before, const unit_state& after, maths_call_list& calls) {
    // Filters: the magnetic direction.
    add_length(calls, after.calibrated.mag_cal);
    // Absolute orientation: gravity, the cross product, the angles.
    add_length(calls, after.filtered.accel_filtered);
    vec3 e;
    // The cross product's length is counted separately from that of the filtered acceleration.
    vec3_cross(after.filtered.accel_filtered, after.filtered.mag_dir, e);
    add_length(calls, e);
    add_mat3_to_euler(calls, after.estimate.abs_orient);

    // These helpers run in this order, so each pass's calls form one contiguous stretch of every
    // list.
    add_propagation(calls, before, after);
    add_classification(calls, before, after);
    add_motion_path(calls, before, after);
    add_smoothing(calls, before, after);
    add_encoding(calls, after);
}

}  // namespace tavrix::bench
