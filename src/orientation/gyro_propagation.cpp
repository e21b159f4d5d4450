/*
 * Steps the sensor orientation forward one sample from gyro rates. Each measured axis's angle is
 * its rate over the sample rate; each unmeasured one is solved so that the previous magnetic
 * direction, stepped, meets the present one. propagate_gyros picks the solver from the gyro flags.
 * Each solver writes step_angles and sets gyro_orient to the step times the previous sensor
 * orientation. An angle with no solution falls back to last_step_angles, which the solvers refresh
 * for the next sample.
 */
#include "orientation/gyro_propagation.hpp"

#include <cmath>

#include "exact_maths/euler.hpp"
#include "exact_maths/numeric.hpp"
#include "records/config_block.hpp"

namespace tavrix {

namespace {

// Below this the third component (x gyro) or the second (y gyro) of the
// magnetic vector carries too little to solve an angle from.
constexpr double SOLVE_GUARD = 0.01;

// Of two solutions the one of smaller magnitude; the second on a tie.
float choose_root(const float angles[2]) { return std::fabs(angles[1]) > std::fabs(angles[0]) ? angles[0] : angles[1]; }

constexpr angle_trig ZERO_ANGLE = {0.0, 1.0};

// The roll that turns the stepped previous vector into the present one. The
// sines and cosines of s0 and s1 serve again for the step itself.
float roll_by_arcsine(const gyro_step_inputs& in, const orientation_state& est, const angle_trig& s0,
                      const angle_trig& s1) {
    mat3 e;
    euler_to_mat3(s0, s1, ZERO_ANGLE, e);
    vec3 q;
    mat3_mul_vec3(e, est.history.prev_mag_dir, q);
    // When q0 squared is exactly 1, q lies on the x axis, where roll can't move it and the divisor
    // below is zero; the last roll is kept instead.
    if (double(q[0]) * q[0] == 1.0) {
        return est.last_step_angles[2];
    }
    const vec3& m = in.mag_dir;
    const float quotient = store_float((double(q[2]) * m[1] - double(q[1]) * m[2]) / (1.0 - double(q[0]) * q[0]));
    return store_float(guarded_asin(quotient));
}

void build_step(orientation_state& est, const angle_trig& s0, const angle_trig& s1) {
    mat3 step;
    // The roll comes from step_angles[2], so each solver must set s[2] before this call.
    euler_to_mat3(s0, s1, trig_of(est.step_angles[2]), step);
    mat3_mul(step, est.history.prev_sensor_orient, est.gyro_orient);
}

}  // namespace

void propagate_gyros(std::uint8_t flags, const gyro_step_inputs& in, orientation_state& est) {
    // With neither gyro flagged, step_angles stay as the last sample left them, yet step_size_sq
    // below is still recomputed from them.
    switch (flags & GYRO_FLAGS) {
        case FLAG_GYRO_X:
            propagate_gyro_x(in, est);
            break;
        case FLAG_GYRO_Y:
            propagate_gyro_y(in, est);
            break;
        case FLAG_GYRO_X | FLAG_GYRO_Y:
            propagate_both_gyros(in, est);
            break;
        default:
            break;
    }
    const vec3& s = est.step_angles;
    est.step_size_sq = store_float((double(s[0]) * s[0] + double(s[1]) * s[1]) + double(s[2]) * s[2]);
}

void propagate_both_gyros(const gyro_step_inputs& in, orientation_state& est) {
    vec3& s = est.step_angles;
    // One sample's turn: 0.5 rad/s at a sample rate of 50 gives 0.01 rad.
    s[0] = store_float(in.rate[0] / double(in.sample_rate));
    s[1] = store_float(in.rate[1] / double(in.sample_rate));
    const angle_trig t0 = trig_of(s[0]);
    const angle_trig t1 = trig_of(s[1]);
    s[2] = roll_by_arcsine(in, est, t0, t1);
    build_step(est, t0, t1);
    est.last_step_angles[2] = s[2];
}

void propagate_gyro_x(const gyro_step_inputs& in, orientation_state& est) {
    vec3& s = est.step_angles;
    const vec3& last = est.last_step_angles;
    const vec3& m = in.mag_dir;
    s[0] = store_float(in.rate[0] / double(in.sample_rate));
    const angle_trig t0 = trig_of(s[0]);

    mat3 e;
    euler_to_mat3(t0, ZERO_ANGLE, ZERO_ANGLE, e);
    vec3 q;
    mat3_mul_vec3(e, est.history.prev_mag_dir, q);

    // Below the guard, the stepped vector's third component carries too little to solve from, so
    // both unmeasured angles repeat the last ones.
    if (std::fabs(q[2]) < SOLVE_GUARD) {
        s[1] = last[1];
        s[2] = last[2];
    } else {
        float angles[2];
        s[2] = solve_half_angle(-m[2], m[1], q[1], angles) ? choose_root(angles) : last[2];
        // Both equations take -m2 as their first coefficient, not -q2.
        s[1] = solve_half_angle(-m[2], q[0], m[0], angles) ? choose_root(angles) : last[1];
    }
    build_step(est, t0, trig_of(s[1]));
    est.last_step_angles[1] = s[1];
    est.last_step_angles[2] = s[2];
}

void propagate_gyro_y(const gyro_step_inputs& in, orientation_state& est) {
    vec3& s = est.step_angles;
    const vec3& last = est.last_step_angles;
    const vec3& m = in.mag_dir;
    const vec3& p = est.history.prev_mag_dir;
    s[1] = store_float(in.rate[1] / double(in.sample_rate));
    const angle_trig t1 = trig_of(s[1]);

    // A magnetic second component below the guard leaves pitch and roll at their last values, and
    // the step is built from those.
    if (std::fabs(m[1]) < SOLVE_GUARD) {
        s[0] = last[0];
        s[2] = last[2];
        build_step(est, trig_of(s[0]), t1);
    } else {
        // The first component of E(x, s1, 0) * p must equal m0; roll does not
        // change it.
        float angles[2];
        s[0] = solve_half_angle(store_float(t1.cos * p[1]), store_float(t1.cos * p[0]),
                                store_float(t1.sin * p[2] + m[0]), angles)
                   ? choose_root(angles)
                   : last[0];
        const angle_trig t0 = trig_of(s[0]);
        s[2] = roll_by_arcsine(in, est, t0, t1);
        build_step(est, t0, t1);
    }
    est.last_step_angles[0] = s[0];
    est.last_step_angles[2] = s[2];
}

// Solves a sin x + b cos x = c through t = tan(x/2), which gives (b + c)t^2 - 2a t + (c - b) = 0.
// Each root becomes 2 atan t, so every angle lies in (-HALF_TURN, HALF_TURN); on failure, both
// angles are set to zero.
int solve_half_angle(float a, float b, float c, float angles[2]) {
    float roots[2];
    if (!solve_quadratic(store_float(double(b) + c), store_float(double(a) * -2.0), store_float(double(c) - b),
                         roots)) {
        angles[0] = 0.0f;
        angles[1] = 0.0f;
        return 0;
    }
    angles[0] = store_float(2.0 * std::atan(double(roots[0])));
    angles[1] = store_float(2.0 * std::atan(double(roots[1])));
    return 1;
}

int solve_quadratic(float k2, float k1, float k0, float roots[2]) {
    // With no t^2 or t term there is nothing to solve; a lone linear term gives one root, written
    // to both slots.
    if (k2 == 0.0f && k1 == 0.0f) {
        return 0;
    }
    if (k2 == 0.0f) {
        roots[0] = roots[1] = store_float(-double(k0) / k1);
        return 1;
    }
    // A zero constant term gives the root 0 without taking a square root.
    if (k0 == 0.0f) {
        roots[0] = 0.0f;
        roots[1] = store_float(-double(k1) / k2);
        return 1;
    }
    // The quarter discriminant pairs with -k1/2 below, so the roots are (-k1/2 ± root) / k2.
    const double discriminant = (double(k1) * k1 - double(k2) * k0 * 4.0) * 0.25;
    if (discriminant < 0.0) {
        return 0;
    }
    const double root = std::sqrt(discriminant);
    roots[0] = store_float((-0.5 * k1 - root) / k2);
    roots[1] = store_float((root - 0.5 * k1) / k2);
    return 1;
}

}  // namespace tavrix
