// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "conditioning/calibration.hpp"

#include <cmath>
#include <cstring>

#include "exact_maths/numeric.hpp"
#include "records/config_block.hpp"

namespace tavrix {

namespace {

// 2 degrees per second with pi taken as 3.1415926.
constexpr double RATE_DEAD_BAND = 0.034906584444444444;

vec3 offset_difference(const float* volts, const channel (&channels)[3], const vec3& offset) {
    vec3 d;
    for (int i = 0; i < 3; ++i) {
        d[i] = store_float(double(volts[channels[i]]) - offset[i]);
    }
    return d;
}

// Each float is assembled from its little-endian bytes straight into place:
// never passed by value, so no x87 return register of a 32-bit build can
// quieten a signalling NaN on the way.
void read_floats(const std::uint8_t* bytes, float* out, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* b = bytes + 4 * i;
        const std::uint32_t bits =
            std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
        std::memcpy(out + i, &bits, sizeof bits);
    }
}

float gyro_rate(float volts, float bias, float scale) { return store_float((double(volts) - bias) * scale); }

}  // namespace

void load_calibration(const std::uint8_t* cal, sensor_calibration& calibration, vec3& gyro_bias) {
    read_floats(cal + cal_layout::MAG_OFFSET, calibration.mag_offset.v, 3);
    read_floats(cal + cal_layout::MAG_MATRIX, calibration.mag_matrix.m, 9);
    read_floats(cal + cal_layout::ACCEL_OFFSET, calibration.accel_offset.v, 3);
    read_floats(cal + cal_layout::ACCEL_MATRIX, calibration.accel_matrix.m, 9);
    read_floats(cal + cal_layout::GYRO_OFFSET, gyro_bias.v, 3);
    // Only the gyro matrix's diagonal is kept: elements 0, 4 and 8.
    for (int i = 0; i < 3; ++i) {
        const int element = 4 * i;
        read_floats(cal + cal_layout::GYRO_MATRIX + 4 * element, calibration.gyro_scale.v + i, 1);
    }
}

void calibrate_inputs(const decoded_sample& sample, const sensor_calibration& calibration, const vec3& gyro_bias,
                      std::uint8_t flags, calibrated_inputs& out) {
    // A never-loaded calibration leaves the matrix zero; one test decides for
    // both vector sensors.
    if (calibration.mag_matrix[0] == 0.0f) {
        out.mag_cal = vec3{};
        out.accel_cal = vec3{};
    } else {
        const vec3 d =
            offset_difference(sample.volts, {CHANNEL_MAG_X, CHANNEL_MAG_Y, CHANNEL_MAG_Z}, calibration.mag_offset);
        mat3_mul_vec3(calibration.mag_matrix, d, out.mag_cal);
        const vec3 e = offset_difference(sample.volts, {CHANNEL_ACCEL_X, CHANNEL_ACCEL_Y, CHANNEL_ACCEL_Z},
                                         calibration.accel_offset);
        mat3_mul_vec3(calibration.accel_matrix, e, out.accel_cal);
    }

    const vec3& scale = calibration.gyro_scale;
    out.rate[0] = (flags & FLAG_GYRO_X) ? gyro_rate(sample.volts[CHANNEL_GYRO_X], gyro_bias[0], scale[0]) : 0.0f;
    out.rate[1] = (flags & FLAG_GYRO_Y) ? gyro_rate(sample.volts[CHANNEL_GYRO_Y], gyro_bias[1], scale[1]) : 0.0f;
    out.rate[2] = 0.0f;

    if (!(flags & FLAG_NO_HOLD)) {
        for (int i = 0; i < 2; ++i) {
            if (std::fabs(double(out.rate[i])) < RATE_DEAD_BAND) {
                out.rate[i] = 0.0f;
            }
        }
    }
}

}  // namespace tavrix
