/*
 * Works out each pass's motion class from the gyro rates and the quick acceleration, then carries
 * the estimate along the still or the moving path. classify_motion counts still passes in a row,
 * so a unit counts as still only after STILL_SETTLED of them; until then it reports
 * recently_moved, which takes the moving path. update_moving follows gyro_orient and works the
 * correction off a limited angle per step, and sets WAS_MOVING. update_still rebuilds
 * sensor_orient from the field angles and, on the first still pass after WAS_MOVING, re-derives
 * the correction so that the output does not jump.
 */
#include "orientation/motion.hpp"

#include <cmath>

#include "exact_maths/euler.hpp"
#include "exact_maths/numeric.hpp"
#include "records/config_block.hpp"

namespace tavrix {

namespace {

// 10 degrees per second, pi/3 per second, with pi taken as 3.1415926.
constexpr double MOTION_RATE_LIMIT = 0.17453292222222222;
constexpr double ACCEL_MAGNITUDE_SQ_LIMIT = 1.2;
constexpr double ACCEL_CHANGE_PER_SECOND = 1.0471975333333332;

// The tests run in a fixed order and the first one met wins: any gyro axis beyond the rate limit,
// then the squared length of accel_quick, then its change since the previous pass.
motion candidate_class(const motion_inputs& in, const vec3& prev_accel_quick) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(double(in.rate[i])) > MOTION_RATE_LIMIT) {
            return motion::rate;
        }
    }
    const vec3& a = in.accel_quick;
    if ((double(a[0]) * a[0] + double(a[1]) * a[1]) + double(a[2]) * a[2] > ACCEL_MAGNITUDE_SQ_LIMIT) {
        return motion::accel_magnitude;
    }
    const vec3& p = prev_accel_quick;
    const double d0 = double(a[0]) - p[0];
    const double d1 = double(a[1]) - p[1];
    const double d2 = double(a[2]) - p[2];
    // The limit is per second, so it is divided by the records per second. At a sample_rate of 50,
    // a change may be one fiftieth of ACCEL_CHANGE_PER_SECOND.
    if (std::sqrt((d0 * d0 + d1 * d1) + d2 * d2) > ACCEL_CHANGE_PER_SECOND / in.sample_rate) {
        return motion::accel_change;
    }
    return motion::still;
}

}  // namespace

motion classify_motion(std::uint8_t flags, const motion_inputs& in, orientation_state& est) {
    motion candidate = candidate_class(in, est.history.prev_accel_quick);
    // Without a gyro flag every pass counts as still, so still_count still has to run up to
    // STILL_SETTLED.
    if ((flags & GYRO_FLAGS) == 0) {
        candidate = motion::still;
    }
    if (candidate != motion::still) {
        est.motion_class = candidate;
        est.still_count = 0;
        return candidate;
    }
    // Any moving pass resets the count to 0, so passes 1 to 19 after it give recently_moved and
    // the 20th gives still. Holding the count at STILL_SETTLED keeps the byte from wrapping.
    est.still_count = static_cast<std::uint8_t>(est.still_count + 1);
    if (est.still_count < STILL_SETTLED) {
        est.motion_class = motion::recently_moved;
        return motion::recently_moved;
    }
    est.motion_class = motion::still;
    est.still_count = STILL_SETTLED;
    return motion::still;
}

void update_still(std::uint8_t flags, orientation_state& est) {
    if (flags & FLAG_NO_HOLD) {
        mat3_copy(est.abs_orient, est.sensor_orient);
    } else {
        // Writes gyro_angles as a side effect. The azimuth comes from the gyros, and elevation and
        // roll come from the field angles.
        mat3_to_euler(est.gyro_orient, est.gyro_angles[0], est.gyro_angles[1], est.gyro_angles[2]);
        euler_to_mat3(est.gyro_angles[0], est.abs_angles[1], est.abs_angles[2], est.sensor_orient);
    }

    if (est.internal_flags & WAS_MOVING) {
        est.internal_flags = static_cast<std::uint8_t>(est.internal_flags & ~WAS_MOVING);
        // Keep the output continuous: the previous output turned by the change
        // of the field orientation, and the correction that yields it.
        mat3_mul(est.abs_delta, est.history.prev_orientation, est.orientation);
        mat3 sensor_transposed;
        mat3_transpose(est.sensor_orient, sensor_transposed);
        mat3_mul(sensor_transposed, est.orientation, est.correction);
    } else {
        // On settled still passes the correction stays fixed, and only sensor_orient changes.
        mat3_mul(est.sensor_orient, est.correction, est.orientation);
    }
}

void update_moving(float sample_rate, orientation_state& est) {
    est.internal_flags = static_cast<std::uint8_t>(est.internal_flags | WAS_MOVING);
    mat3_copy(est.gyro_orient, est.sensor_orient);
    // The correction is limited before the product, so this pass's orientation already has its
    // share worked off.
    limit_correction(sample_rate, est);
    mat3_mul(est.sensor_orient, est.correction, est.orientation);
}

vec3 limited_correction_angles(float sample_rate, const orientation_state& est) {
    vec3 a;
    mat3_to_euler(est.correction, a[0], a[1], a[2]);

    const double step_size = std::sqrt(double(est.step_size_sq));
    // The limit is the smaller of sample_rate * step_size_sq and sqrt(step_size_sq). With
    // step_size_sq 0.0001 and sample_rate 50, that is min(0.005, 0.01) = 0.005 rad.
    float limit = store_float(double(sample_rate) * est.step_size_sq);
    if (limit > step_size) {
        limit = store_float(step_size);
    }
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i]) > limit) {
            // Each clipped angle keeps its sign, so an angle of -0.03 becomes -0.005.
            a[i] = store_float(sign_of(a[i]) * double(limit));
        }
    }
    return a;
}

void limit_correction(float sample_rate, orientation_state& est) {
    const vec3 a = limited_correction_angles(sample_rate, est);
    mat3 limited;
    euler_to_mat3(a[0], a[1], a[2], limited);
    mat3 limited_transposed;
    mat3_transpose(limited, limited_transposed);
    // The copy means the product never reads correction while it writes it. Multiplying by the
    // transposed limited turn removes that turn from the correction.
    const mat3 old_correction = est.correction;
    mat3_mul(limited_transposed, old_correction, est.correction);
}

}  // namespace tavrix
