#include "orientation/motion.hpp"

#include <cmath>

#include "rotmath/euler.hpp"
#include "rotmath/numeric.hpp"

namespace tavrix {

namespace {

// 10 degrees per second, pi/3 per second, with pi taken as 3.1415926.
constexpr double MOTION_RATE_LIMIT = 0.17453292222222222;
constexpr double ACCEL_MAGNITUDE_SQ_LIMIT = 1.2;
constexpr double ACCEL_CHANGE_PER_SECOND = 1.0471975333333332;

motion candidate_class(const unit_state& unit) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(double(unit.calibrated.rate[i])) > MOTION_RATE_LIMIT) {
            return motion::rate;
        }
    }
    const vec3& a = unit.accel_quick;
    if ((double(a[0]) * a[0] + double(a[1]) * a[1]) + double(a[2]) * a[2] > ACCEL_MAGNITUDE_SQ_LIMIT) {
        return motion::accel_magnitude;
    }
    const vec3& p = unit.prev_accel_quick;
    const double d0 = double(a[0]) - p[0];
    const double d1 = double(a[1]) - p[1];
    const double d2 = double(a[2]) - p[2];
    if (std::sqrt((d0 * d0 + d1 * d1) + d2 * d2) > ACCEL_CHANGE_PER_SECOND / unit.sample_rate) {
        return motion::accel_change;
    }
    return motion::still;
}

}  // namespace

motion classify_motion(unit_state& unit) {
    motion candidate = candidate_class(unit);
    if ((unit.config.flags & GYRO_FLAGS) == 0) {
        candidate = motion::still;
    }
    if (candidate != motion::still) {
        unit.motion_class = candidate;
        unit.still_count = 0;
        return candidate;
    }
    unit.still_count = static_cast<std::uint8_t>(unit.still_count + 1);
    if (unit.still_count < STILL_SETTLED) {
        unit.motion_class = motion::recently_moved;
        return motion::recently_moved;
    }
    unit.motion_class = motion::still;
    unit.still_count = STILL_SETTLED;
    return motion::still;
}

void update_still(unit_state& unit) {
    if (unit.config.flags & FLAG_NO_HOLD) {
        mat3_copy(unit.abs_orient, unit.sensor_orient);
    } else {
        mat3_to_euler(unit.gyro_orient, unit.gyro_angles[0], unit.gyro_angles[1], unit.gyro_angles[2]);
        euler_to_mat3(unit.gyro_angles[0], unit.abs_angles[1], unit.abs_angles[2], unit.sensor_orient);
    }

    if (unit.internal_flags & WAS_MOVING) {
        unit.internal_flags = static_cast<std::uint8_t>(unit.internal_flags & ~WAS_MOVING);
        // Keep the output continuous: the previous output turned by the change
        // of the field orientation, and the correction that yields it.
        mat3_mul(unit.abs_delta, unit.prev_orientation, unit.orientation);
        mat3 sensor_transposed;
        mat3_transpose(unit.sensor_orient, sensor_transposed);
        mat3_mul(sensor_transposed, unit.orientation, unit.correction);
    } else {
        mat3_mul(unit.sensor_orient, unit.correction, unit.orientation);
    }
}

void update_moving(unit_state& unit) {
    unit.internal_flags = static_cast<std::uint8_t>(unit.internal_flags | WAS_MOVING);
    mat3_copy(unit.gyro_orient, unit.sensor_orient);
    limit_correction(unit);
    mat3_mul(unit.sensor_orient, unit.correction, unit.orientation);
}

vec3 limited_correction_angles(const unit_state& unit) {
    vec3 a;
    mat3_to_euler(unit.correction, a[0], a[1], a[2]);

    const double step_size = std::sqrt(double(unit.step_size_sq));
    float limit = store_float(double(unit.sample_rate) * unit.step_size_sq);
    if (limit > step_size) {
        limit = store_float(step_size);
    }
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a[i]) > limit) {
            a[i] = store_float(sign_of(a[i]) * double(limit));
        }
    }
    return a;
}

void limit_correction(unit_state& unit) {
    const vec3 a = limited_correction_angles(unit);
    mat3 limited;
    euler_to_mat3(a[0], a[1], a[2], limited);
    mat3 limited_transposed;
    mat3_transpose(limited, limited_transposed);
    const mat3 old_correction = unit.correction;
    mat3_mul(limited_transposed, old_correction, unit.correction);
}

}  // namespace tavrix
