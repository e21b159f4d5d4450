// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The physics of the sensor unit: the fields it feels at an orientation and
// the channel voltages they produce through the inverse of its calibration.
#pragma once

#include <array>

#include "geometry/pose.hpp"
#include "sim/calibration_model.hpp"

namespace tavrix::sim {

// Poses, rates and rotations are the shared double-precision geometry.
using namespace geometry;

// The reference frame is the library's: z along the accelerometer reading
// at rest (1 g, "up"), x along the horizontal part of the magnetic field.
struct field_model {
    double dip_radians = 1.0471975511965976;  // 60 degrees below the horizontal
    double magnetic_strength = 1.0;           // in the units mag_matrix yields
};

struct sensor_vectors {
    vector3 magnetic;  // sensor axes
    vector3 gravity;   // accelerometer reading in g, sensor axes
};

sensor_vectors sensor_vectors_at(const field_model& field, const pose& orientation);

// Iron near the sensor that its calibration record does not know: the field
// the magnetometer feels is soft_iron * field + hard_iron (in the units
// mag_matrix yields). Soft iron is symmetric, as induced magnetisation is.
struct magnetic_distortion {
    vector3 hard_iron{};
    matrix3 soft_iron{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

bool is_distorted(const magnetic_distortion& d);
// A unit near speaker magnets and steel at `severity` 1: hard iron of up to a
// third of the field, axis scales off by up to 15 % and a skew of a few
// percent; other severities scale the departure from no distortion.
magnetic_distortion typical_distortion(double severity, double field_strength);
// The magnetometer turned by `degrees` about the sensor's z against the
// accelerometer (a board re-seated): it reads the field in axes turned by
// that much, on top of any iron.
void turn_magnetometer(magnetic_distortion& d, double degrees);
void distort(const magnetic_distortion& d, vector3& magnetic);
// The record that knows the distortion: its magnetometer matrix and offset
// undo the iron as well (mag_matrix' = soft_iron^-1 mag_matrix,
// mag_offset' = mag_offset + mag_matrix^-1 hard_iron), the rest as `cal`.
sensor_calibration calibration_knowing(const sensor_calibration& cal, const magnetic_distortion& d);

// Zero-rate voltage of each gyro as the unit has it now (calibration level
// plus bias and drift).
struct gyro_levels {
    double x = 0;  // channel 6
    double y = 0;  // channel 5
};

using channel_voltages = std::array<double, 8>;

// The library takes channel 6 as the azimuth step of its propagation and
// channel 5 as the elevation step. Under the Euler convention a small step
// Rz(a) on the sensor side is a turn of the body by a about its own z axis,
// and Ry(e) one about its own y axis: so channel 6 carries the body rate
// about z and channel 5 the body rate about y.
channel_voltages sensor_voltages(const sensor_calibration& cal, const sensor_vectors& vectors, const body_rates& rates,
                                 const gyro_levels& levels);

// A noiseless unit at `orientation`, its gyros at the calibration record's
// zero levels.
channel_voltages pose_voltages(const sensor_calibration& cal, const field_model& field, const pose& orientation,
                               const body_rates& rates = {});

}  // namespace tavrix::sim
