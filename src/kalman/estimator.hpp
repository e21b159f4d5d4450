// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// One unit of the two-gyro estimator: its front end, the filter and the
// helpers the measurements need, in one fixed-size record.
#pragma once

#include <cstdint>

#include "kalman/error_state.hpp"
#include "kalman/sensor_input.hpp"
#include "kalman/tuning.hpp"

namespace tavrix::kalman {

// Bits of estimate::flags.
constexpr std::uint32_t INPUT_BAD = 0x01;        // this record's sample was not finite in part or whole
constexpr std::uint32_t RESTARTED = 0x02;        // the filter started again from a direct solution
constexpr std::uint32_t REFERENCE_FIXED = 0x04;  // the reference field is settled
constexpr std::uint32_t MAG_USED = 0x08;         // the magnetic direction corrected this record
constexpr std::uint32_t GRAVITY_USED = 0x10;     // the acceleration direction corrected this record

struct estimate {
    quaternion orientation;           // sensor to field
    double azimuth, elevation, roll;  // radians, the library's convention
    double rate_x;                    // rad/s
    double bias_y, bias_z;            // rad/s
    double uncertainty;               // rad, 1 sigma of the total attitude error
    std::uint32_t flags;
};

// The reference field: its dip below the horizontal and its strength, averaged
// over the first samples, then fixed.
struct reference_field {
    double dip;
    double strength;
    vector3 direction;  // in field axes: (cos dip, 0, -sin dip)
    double elapsed;     // seconds averaged so far
    int samples;
};

// The acceleration's deviation from 1 g, held at its peak and decaying; and
// the slow gravity, the acceleration in field axes low-passed.
struct acceleration_watch {
    double held_deviation;
    double decay_dt;  // the step the decay factor was formed for
    double decay;
    vector3 slow_field_accel;
    bool slow_started;
};

// The last orientations, newest first, for the magnetometer's delay.
struct orientation_history {
    quaternion past[MAX_MAG_LAG + 1];
    int count;
};

struct estimator_unit {
    sensor_front_end input;
    filter_state filter;
    reference_field field;
    acceleration_watch accel;
    orientation_history history;
    bool running;   // the filter holds an orientation
    bool answered;  // an estimate went out since the last restart
    estimate last;
};

// Loads a calibration record and starts afresh; answers whether its marker
// is valid (it is loaded either way).
bool load_calibration_record(estimator_unit& unit, const std::uint8_t* cal_record);

// Forgets the orientation; the next good sample starts the filter again.
void restart(estimator_unit& unit);

// One 20-byte raw record. True with `out` set once the filter runs.
bool process_record(estimator_unit& unit, const std::uint8_t* raw, estimate& out,
                    const filter_tuning& tuning = filter_tuning{});

// One calibrated sample, for callers that have their own front end.
bool process_sample(estimator_unit& unit, const sensor_sample& sample, estimate& out,
                    const filter_tuning& tuning = filter_tuning{});

// Azimuth, elevation and roll of the field-to-sensor matrix R^T.
void euler_angles(const quaternion& sensor_to_field, double& azimuth, double& elevation, double& roll);

}  // namespace tavrix::kalman
