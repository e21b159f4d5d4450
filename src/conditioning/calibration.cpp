#include "conditioning/calibration.hpp"

#include <cmath>

#include "rotmath/numeric.hpp"

namespace tavrix {

namespace {

// 2 degrees per second with pi taken as 3.1415926.
constexpr double RATE_DEAD_BAND = 0.034906584444444444;

constexpr int MAG_X = 0, MAG_Y = 1, MAG_Z = 2;
constexpr int ACCEL_Y = 3, ACCEL_X = 4, ACCEL_Z = 7;
constexpr int GYRO_Y = 5, GYRO_X = 6;

vec3 offset_difference(const float* volts, const int (&channels)[3], const vec3& offset) {
    vec3 d;
    for (int i = 0; i < 3; ++i) {
        d[i] = store_float(double(volts[channels[i]]) - offset[i]);
    }
    return d;
}

void seed_gyro_bias(unit_state& unit) {
    unit.gyro_bias = vec3{{unit.volts[GYRO_X], unit.volts[GYRO_Y], 0.0f}};
    for (int i = 0; i < BIAS_WINDOW; ++i) {
        unit.bias_window_x[i] = unit.gyro_bias[0];
        unit.bias_window_y[i] = unit.gyro_bias[1];
        unit.bias_window_z[i] = 0.0f;
    }
    unit.bias_window_pos = 0;
    for (int i = 0; i < 3; ++i) {
        unit.bias_sum[i] = store_float(double(unit.gyro_bias[i]) * 30);
    }
}

}  // namespace

void calibrate_inputs(unit_state& unit, std::uint8_t phase) {
    // A never-loaded calibration leaves the matrix zero; one test decides for
    // both vector sensors.
    if (unit.mag_matrix[0] == 0.0f) {
        unit.mag_cal = vec3{};
        unit.accel_cal = vec3{};
    } else {
        const vec3 d = offset_difference(unit.volts, {MAG_X, MAG_Y, MAG_Z}, unit.mag_offset);
        mat3_mul_vec3(unit.mag_matrix, d, unit.mag_cal);
        const vec3 e = offset_difference(unit.volts, {ACCEL_X, ACCEL_Y, ACCEL_Z}, unit.accel_offset);
        mat3_mul_vec3(unit.accel_matrix, e, unit.accel_cal);
    }

    if (phase == PHASE_INITIALISING) {
        seed_gyro_bias(unit);
    }

    const std::uint8_t flags = unit.config.flags;
    unit.rate[0] = (flags & FLAG_GYRO_X)
                       ? store_float((double(unit.volts[GYRO_X]) - unit.gyro_bias[0]) * unit.gyro_scale[0])
                       : 0.0f;
    unit.rate[1] = (flags & FLAG_GYRO_Y)
                       ? store_float((double(unit.volts[GYRO_Y]) - unit.gyro_bias[1]) * unit.gyro_scale[1])
                       : 0.0f;
    unit.rate[2] = 0.0f;

    if (!(flags & FLAG_NO_HOLD)) {
        for (int i = 0; i < 2; ++i) {
            if (std::fabs(double(unit.rate[i])) < RATE_DEAD_BAND) {
                unit.rate[i] = 0.0f;
            }
        }
    }
}

}  // namespace tavrix
