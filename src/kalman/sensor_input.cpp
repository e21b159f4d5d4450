#include "kalman/sensor_input.hpp"

#include <cstring>

#include "records/config_block.hpp"
#include "records/record_clock.hpp"

namespace tavrix {

namespace {

// Both gyros, no dead band: the filter wants every bit of rate. It keeps its
// own bias estimates, so the zero levels stay the calibration record's.
constexpr std::uint8_t FRONT_END_FLAGS = FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_NO_HOLD;

// Counter steps since the last sample; 1 for the first one after a restart.
int counter_steps(sensor_front_end& input) {
    const decoded_sample& s = input.sample;
    int steps = 1;
    if (input.counting) {
        steps = int(s.sample_counter) - int(input.previous_counter);
        if (steps < 0) {
            steps += s.counter_modulus;
        }
    }
    input.previous_counter = s.sample_counter;
    input.counting = true;
    return steps;
}

}  // namespace

bool load_front_end(sensor_front_end& input, const std::uint8_t* cal_record) {
    input = sensor_front_end{};
    load_calibration(cal_record, input.calibration, input.gyro_zero);
    return calibration_marker(cal_record) == cal_layout::VALID_MARKER;
}

void restart_front_end(sensor_front_end& input) { input.counting = false; }

bool read_sample(sensor_front_end& input, const std::uint8_t* raw, sensor_sample& out) {
    raw_record record;
    std::memcpy(record.bytes, raw, sizeof record.bytes);
    if (!decode_raw_record(record, input.sample) || input.sample.counter_modulus == 0) {
        return false;
    }
    const record_counter counter = read_record_counter(record);
    if (!counter.known) {
        return false;
    }
    const int steps = counter_steps(input);
    if (steps < 1) {
        return false;
    }
    calibrated_inputs inputs;
    calibrate_inputs(input.sample, input.calibration, input.gyro_zero, FRONT_END_FLAGS, inputs);
    for (int i = 0; i < 3; ++i) {
        out.accel[i] = inputs.accel_cal[i];
        out.mag[i] = inputs.mag_cal[i];
    }
    // The classic chain's first gyro (channel 6) turns about sensor z, its
    // second (channel 5) about sensor y (records/raw_record.hpp says why).
    out.rate_z = inputs.rate[0];
    out.rate_y = inputs.rate[1];
    out.dt = steps / RECORDS_PER_SECOND;
    return true;
}

}  // namespace tavrix
