// The estimator's road into the library's own front end: raw record decoding,
// the calibration record and the step from volts to calibrated vectors and
// rates. Every use of those steps goes through this file and its .cpp, so the
// estimator follows the classic chain's records in one place.
#pragma once

#include <cstdint>

#include "conditioning/calibration.hpp"
#include "records/raw_record.hpp"

namespace tavrix {

// One sample as the filter takes it, in sensor axes.
struct sensor_sample {
    double accel[3];  // g
    double mag[3];    // the calibration's field units
    double rate_y;    // rad/s about sensor y, the calibration record's zero level removed
    double rate_z;    // rad/s about sensor z
    double dt;        // seconds since the last sample that reached the filter
};

// What decoding and calibration need between records.
struct sensor_front_end {
    sensor_calibration calibration;
    vec3 gyro_zero;  // the calibration record's gyro zero levels, volts
    decoded_sample sample;
    std::uint8_t previous_counter;
    bool counting;  // a record's counter has been seen since the last restart
};

// Loads the 336-byte calibration record; answers whether its marker is valid
// (the record is loaded either way).
bool load_front_end(sensor_front_end& input, const std::uint8_t* cal_record);

// Forgets the counter history, as after a restart.
void restart_front_end(sensor_front_end& input);

// Decodes and calibrates one 20-byte raw record. False for a record that
// carries no new sample: a channel fault, an unknown format, or a counter
// that did not move.
bool read_sample(sensor_front_end& input, const std::uint8_t* raw, sensor_sample& out);

}  // namespace tavrix
