// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/calibration_model.hpp"

#include <cstddef>

namespace tavrix::sim {

namespace {

// Writes `count` consecutive 4-byte floats, starting at `offset`.
void put_floats(cal_bytes& bytes, std::size_t offset, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        write_cal_float(bytes.data(), offset + std::size_t(4 * i), values[i]);
    }
}

}  // namespace

// Format 1 replaces the accelerometer and gyro zero levels with values near 2.5 V, mid-range for
// unsigned 0..5 V channels. Every other format keeps the small signed offsets. The third gyro
// entries stay 0 because z has no gyro.
sensor_calibration default_calibration(int format) {
    // Field units to volts near 1 for the magnetometer and 0.8 V per g for
    // the accelerometer; gyros of about +-6 rad/s over +-2.5 V.
    sensor_calibration cal{
        .mag_offset = {{0.12f, -0.08f, 0.05f}},
        .mag_matrix = {{1.10f, 0.03f, -0.02f, 0.01f, 0.95f, 0.04f, -0.03f, 0.02f, 1.05f}},
        .accel_offset = {{0.03f, -0.05f, 0.04f}},
        .accel_matrix = {{1.25f, 0.02f, -0.01f, -0.015f, 1.22f, 0.03f, 0.02f, -0.01f, 1.28f}},
        .gyro_offset = {{0.02f, -0.03f, 0.0f}},
        .gyro_scale = {{2.6f, 2.4f, 0.0f}},
    };
    if (format == 1) {
        cal.accel_offset = {{2.48f, 2.53f, 2.51f}};
        cal.gyro_offset = {{2.46f, 2.55f, 0.0f}};
    }
    return cal;
}

cal_bytes encode_calibration(const sensor_calibration& cal, std::uint16_t marker) {
    // The bytes start zeroed, so any byte the layout does not write stays 0.
    cal_bytes bytes{};
    set_calibration_marker(bytes.data(), marker);
    put_floats(bytes, cal_layout::MAG_OFFSET, cal.mag_offset.v, 3);
    put_floats(bytes, cal_layout::MAG_MATRIX, cal.mag_matrix.m, 9);
    put_floats(bytes, cal_layout::ACCEL_OFFSET, cal.accel_offset.v, 3);
    put_floats(bytes, cal_layout::ACCEL_MATRIX, cal.accel_matrix.m, 9);
    put_floats(bytes, cal_layout::GYRO_OFFSET, cal.gyro_offset.v, 3);
    // The record stores a full 3x3 gyro matrix, but only its diagonal is modelled. Off-diagonal
    // terms are written as 0, and gyro_scale[2] of 0 makes the z row all zero.
    const float gyro_matrix[9] = {cal.gyro_scale[0], 0, 0, 0, cal.gyro_scale[1], 0, 0, 0, cal.gyro_scale[2]};
    put_floats(bytes, cal_layout::GYRO_MATRIX, gyro_matrix, 9);
    return bytes;
}

}  // namespace tavrix::sim
