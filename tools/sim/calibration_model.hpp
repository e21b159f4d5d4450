// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The calibration of a simulated unit and the 336-byte record that carries it.
#pragma once

#include <array>
#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "records/cal_record.hpp"

namespace tavrix::sim {

using cal_bytes = cal_record_bytes;

// What the record stores, as the library reads it: the library forms
// mag_cal = mag_matrix * (volts - mag_offset), the same for the
// accelerometer, and rate = (volts - zero level) * gyro_scale.
struct sensor_calibration {
    vec3 mag_offset;
    mat3 mag_matrix;
    vec3 accel_offset;
    mat3 accel_matrix;
    vec3 gyro_offset;  // zero-rate level of gyro x (channel 6) and y (channel 5); z unused
    vec3 gyro_scale;   // rad/s per volt, the diagonal of the gyro matrix
};

// A plausible unit: offsets, scale errors and cross-axis terms, with every
// channel well inside its range. Format 1 carries the accelerometer and gyro
// channels unsigned (0..5 V), so their zero levels sit near mid-range.
sensor_calibration default_calibration(int format);

cal_bytes encode_calibration(const sensor_calibration& cal, std::uint16_t marker = cal_layout::VALID_MARKER);

}  // namespace tavrix::sim
