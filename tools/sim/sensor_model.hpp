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
