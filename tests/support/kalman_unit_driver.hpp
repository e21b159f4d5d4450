// A simulated sensor unit feeding the Kalman estimator record by record:
// poses, body rates, gyro zero levels and the magnetic field under the test's
// control, turned into raw records by the simulator's own models.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/pose.hpp"
#include "kalman/estimator.hpp"
#include "sim/calibration_model.hpp"
#include "sim/sensor_model.hpp"

namespace tavrix::test {

struct kalman_unit_driver {
    std::unique_ptr<kalman::estimator_unit> unit = std::make_unique<kalman::estimator_unit>();
    sim::sensor_calibration calibration = sim::default_calibration(0);
    sim::field_model field;
    std::uint8_t counter = 0;
    kalman::estimate last{};
    bool answered = false;

    kalman_unit_driver();

    // One record of the unit at `pose` turning at `rates`; `gyro_offset_volts`
    // moves the zero levels of both gyros, `mag_disturbance` adds a field in
    // sensor axes (a magnet carried with the unit).
    void feed(const sim::pose& pose, const sim::body_rates& rates = {}, double gyro_offset_volts = 0,
              const sim::vector3& mag_disturbance = {0, 0, 0});
    // `seconds` of records at rest.
    void hold(const sim::pose& pose, double seconds);

    // Degrees between the last estimate and `truth`.
    double error_deg(const sim::pose& truth) const;
    // Degrees between the last estimate's heading and that of `truth`.
    double heading_error_deg(const sim::pose& truth) const;
};

// The orientation R (sensor to field) of a pose as the filter's quaternion.
kalman::quaternion pose_quaternion(const sim::pose& pose);

}  // namespace tavrix::test
