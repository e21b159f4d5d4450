// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// One unit of the two-gyro estimator: its front end, the filter and the
// helpers the measurements need, in one fixed-size record.
#pragma once

#include <cstdint>

#include "kalman/error_state.hpp"
#include "kalman/riding_magnet.hpp"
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

// The reference field: its dip below the horizontal and its strength,
// averaged over the first samples, then following the field while it is in
// use; a field that stays off in strength or dip while its heading agrees
// with the filter's, or stays off for much longer, is learned afresh.
struct reference_field {
    double dip;
    double strength;
    vector3 direction;  // in field axes: (cos dip, 0, -sin dip)
    double elapsed;     // seconds averaged so far
    int samples;
    double off_seconds;     // how long the field has been off the reference with its heading in agreement
    double unused_seconds;  // how long it has been off the reference at all
    double off_stretch;     // how long the field has been off, across moments of fitting
    double back_seconds;    // how long it has fitted again since such a stretch
    // Whether the readings of a turning unit have lain on a sphere of this
    // strength about zero: until then a magnet at switch-on may be what was
    // learned, and a sphere of another strength says so.
    bool strength_confirmed;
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

// The host's settings; they outlive calibrations and restarts.
struct estimator_settings {
    int mag_lag = 0;  // records the magnetometer's sample lags behind the gyros, 0..MAX_MAG_LAG
};

struct estimator_unit {
    estimator_settings settings;
    sensor_front_end input;
    filter_state filter;
    reference_field field;
    acceleration_watch accel;
    orientation_history history;
    riding_magnet magnet;
    bool running;                     // the filter holds an orientation
    bool confirmed;                   // a later sample agreed with the one the filter started from
    bool field_agreed;                // a magnetic update was applied since the filter started
    bool answered;                    // an estimate went out since the last restart
    double lost_seconds;              // how long gravity has lain far outside the filter's prediction
    double heading_lost_seconds;      // the same for the magnetic field
    double heading_reversed_seconds;  // how long the field's heading has lain more than a right angle off
    long restarts;                    // restarts of a running filter since the calibration was loaded
    estimate last;
};

// Takes the host's settings; false (nothing changes) for a value out of range.
bool configure(estimator_unit& unit, const estimator_settings& settings);

enum class calibration_answer {
    loaded,        // loaded, the unit starts afresh
    wrong_marker,  // loaded all the same
    unusable,      // values that cannot give a calibrated sample: refused, nothing changes
};

// Loads a calibration record and starts afresh, unless its values cannot work.
calibration_answer load_calibration_record(estimator_unit& unit, const std::uint8_t* cal_record);

// Forgets the orientation; the next good sample starts the filter again.
void restart(estimator_unit& unit);

// One 20-byte raw record. True with `out` set once the filter runs.
bool process_record(estimator_unit& unit, const std::uint8_t* raw, estimate& out,
                    const filter_tuning& tuning = filter_tuning{});

// One calibrated sample, for callers that have their own front end.
bool process_sample(estimator_unit& unit, const sensor_sample& sample, estimate& out,
                    const filter_tuning& tuning = filter_tuning{});

// Whether every number in an estimate is finite, as every answer's must be.
bool all_finite(const estimate& e);

// Azimuth, elevation and roll of the field-to-sensor matrix R^T.
void euler_angles(const quaternion& sensor_to_field, double& azimuth, double& elevation, double& roll);

}  // namespace tavrix::kalman
