// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The filter bank of input conditioning: the magnetic direction and two
// low-pass views of the acceleration.
#pragma once

#include "conditioning/calibration.hpp"
#include "filters/lowpass.hpp"

namespace tavrix {

constexpr float ACCEL_CUTOFF_HZ = 5.0f;

// The histories of the acceleration filters: two stages in cascade for
// accel_filtered, one for accel_quick.
struct accel_filter_bank {
    lowpass_history accel_filter[3];
};

// One pass's filtered inputs.
struct filtered_inputs {
    vec3 mag_dir;         // mag_cal as a unit vector
    vec3 accel_filtered;  // the 5 Hz cascade: gravity for the field orientation
    vec3 accel_quick;     // the single 5 Hz stage: what motion classification reads
};

// `moving_last_pass`: the last classification found the unit moving, so the
// cascade restarts from this sample and follows without lag.
void filter_inputs(const calibrated_inputs& in, float sample_rate, bool first_pass, bool moving_last_pass,
                   accel_filter_bank& bank, filtered_inputs& out);

}  // namespace tavrix
