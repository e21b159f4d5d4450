// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Field calibration of a unit from a recording of it being turned through
// many orientations and held still in a few. Records stream in one at a
// time; memory stays bounded however long the recording (the magnetometer's
// quadric sums, at most a few readings per cell of the sphere, at most a few
// hundred still poses).
//
// Everything is measured in the units of the old calibration record: a
// reading is the chain's own mag_cal and accel_cal through the old record
// (load_calibration, calibrate_inputs). The new record then applies a
// symmetric correction on top of the old one (see ellipsoid_fit.hpp):
//   new mag_cal = C (old mag_cal - c) = C M (v - o - M^-1 c)
// so the new matrix is C M and the new offset o + M^-1 c (M, o the old
// record's matrix and offset, v the channel volts). The same holds for the
// accelerometer, with gravity's strength of 1 g as the sphere's radius.
//
// Without a record, the readings are the channel volts themselves (a record
// of unit matrices and zero offsets): the fit must then measure everything,
// the field's strength becomes the unit of the magnetometer's readings and
// gravity's of the accelerometer's, and a recording that cannot support
// every field of the record is refused.
//
// The magnetometer's axes are then turned onto the accelerometer's (see
// sensor_alignment.hpp): new mag_cal = R C (old mag_cal - c).
//
// Gyro scales: between two still poses joined by a turn about one gyro's
// axis, the field and gravity give the angle turned (the rotation between
// the two poses' frames), the gyro the integral of its volts less its zero
// level (the mean of the two poses' levels); their ratio is the scale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calibration/ellipsoid_fit.hpp"
#include "calibration/sphere_coverage.hpp"
#include "calibration/still_poses.hpp"
#include "conditioning/calibration.hpp"

namespace tavrix::calib {

// A calibration as double-precision values, in the record's units.
struct calibration_values {
    vec3d mag_offset{};
    mat3d mag_matrix{};
    vec3d accel_offset{};
    mat3d accel_matrix{};
    double gyro_scale[2]{};  // x (channel 6), y (channel 5)
};

calibration_values values_of(const sensor_calibration& cal);

struct calibration_accumulator {
    sensor_calibration old_calibration{};
    vec3 old_gyro_zero{};
    calibration_values old_values;
    bool from_nothing = false;  // no record: the readings are volts
    decoded_sample sample{};
    std::uint8_t previous_counter = 0;
    bool counting = false;

    std::uint64_t records = 0;
    std::uint64_t used = 0;         // records that gave a new sample
    std::uint64_t accelerated = 0;  // of those, with the accelerometer off 1 g by more than 0.1 g
    double seconds = 0;

    quadric_sums mag_sums;
    vec3d mag_sum{};  // running mean of the readings: the centre the cells are counted from
    reading_store readings;
    still_detector still;
};

// Starts from the old record (336 bytes). False with `why` when its
// magnetometer matrix cannot be inverted (no reading could be traced back
// to volts) or holds a value that is not finite.
bool start_accumulator(calibration_accumulator& acc, const std::uint8_t* cal_record, std::string& why);
// Starts with no record: `nominal` is the record of unit matrices and zero
// offsets (calibration_record.hpp) that the readings pass through.
void start_from_nothing(calibration_accumulator& acc, const std::uint8_t* nominal);

// One 20-byte raw record. Records with a faulty channel, of an unknown
// format or whose counter did not move add nothing.
void add_record(calibration_accumulator& acc, const std::uint8_t* raw);

// How sure the fit may be of itself.
struct fit_limits {
    double min_coverage = 0.5;         // below: refused
    double good_coverage = 0.7;        // below: "fair"
    double max_residual = 0.05;        // RMS, share of the field; above: refused
    double good_residual = 0.015;      // above: "fair"
    double good_dip_spread_deg = 2.0;  // above: "fair" (the field changed, or the unit was shaken)
    std::size_t min_accel_poses = 9;
    double max_accel_residual = 0.01;  // g, RMS over the poses
    int min_gyro_turns = 2;
};

struct gyro_scale_fit {
    bool fitted = false;
    int turns = 0;  // turns about this gyro's axis that were measured
    double scale = 0;
    double spread = 0;  // largest relative deviation of one turn's scale from the median
};

struct calibration_result {
    bool usable = false;
    std::string refusal;  // why not, with the motion that is missing

    std::uint64_t samples = 0;
    double seconds = 0;
    double coverage = 0;      // share of the sphere's cells the corrected field visited
    double residual_rms = 0;  // of |corrected field| / strength - 1 over the kept readings
    double residual_max = 0;
    double field_strength = 0;  // in the record's units
    double dip_deg = 0;         // below the horizontal
    double dip_spread_deg = 0;  // standard deviation over the still poses (or the quiet readings)
    std::size_t still_poses = 0;
    std::size_t still_poses_needed = 0;

    bool mag_turn_fitted = false;
    double mag_turn_deg = 0;  // the magnetometer's axes against the accelerometer's
    vec3d mag_turn_axis{};
    mat3d mag_turn = IDENTITY3;
    std::string mag_turn_note;  // why it was not measured

    bool gyro_turn_fitted = false;
    double gyro_turn_deg = 0;  // the accelerometer's axes against the gyros'
    vec3d gyro_turn_axis{};
    mat3d gyro_turn = IDENTITY3;
    std::string gyro_turn_note;

    bool accel_fitted = false;
    std::string accel_note;
    double accel_residual = 0;  // g, RMS over the poses after the fit
    gyro_scale_fit gyro[2];
    std::string gyro_note;

    calibration_values values;  // the new record's values
    std::string verdict;        // "good" or "fair"
    std::string reason;         // what makes it only fair
};

// How a sensor's new offset and matrix differ from the old, as the sensor
// sees it: the shift of its centre in the old record's units, and the
// stretches of the correction along its axes once `turn` (the rotation
// within the correction, which only turns the axes) is taken out.
struct sensor_change {
    vec3d shift{};
    vec3d stretch{};
};
sensor_change change_of(const vec3d& old_offset, const mat3d& old_matrix, const vec3d& new_offset,
                        const mat3d& new_matrix, const mat3d& turn = IDENTITY3);

calibration_result finish_fit(const calibration_accumulator& acc, const fit_limits& limits = {});

}  // namespace tavrix::calib
