// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The calibration record's values and the step that turns channel voltages
// into calibrated field vectors and gyro rates. Needs no unit record, so any
// estimator can calibrate with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "records/cal_record.hpp"
#include "records/raw_record.hpp"

namespace tavrix {

// What a calibration record sets. Of the gyro matrix only the diagonal is
// kept, as gyro_scale; the gyro offset seeds gyro_bias, which the bias
// tracker owns.
struct sensor_calibration {
    vec3 mag_offset;
    mat3 mag_matrix;
    vec3 accel_offset;
    mat3 accel_matrix;
    vec3 gyro_scale;
};

// One pass's calibrated inputs: the field vectors in sensor axes and the gyro
// rates in rad/s (x, y, and 0 for z).
struct calibrated_inputs {
    vec3 mag_cal;
    vec3 accel_cal;
    vec3 rate;
};

// Reads the values of a 336-byte calibration record; the gyro offset goes to
// gyro_bias. The marker is not checked here.
void load_calibration(const std::uint8_t* cal, sensor_calibration& calibration, vec3& gyro_bias);

// The sample's voltages to mag_cal, accel_cal and the gyro rates of the gyros
// `flags` enables, with the dead band unless FLAG_NO_HOLD.
void calibrate_inputs(const decoded_sample& sample, const sensor_calibration& calibration, const vec3& gyro_bias,
                      std::uint8_t flags, calibrated_inputs& out);

}  // namespace tavrix
