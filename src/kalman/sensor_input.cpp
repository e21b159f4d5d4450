#include "kalman/sensor_input.hpp"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "records/config_block.hpp"
#include "records/record_clock.hpp"

namespace tavrix {

namespace {

// Both gyros, no dead band: the filter wants every bit of rate. It keeps its
// own bias estimates, so the zero levels stay the calibration record's.
constexpr std::uint8_t FRONT_END_FLAGS = FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_NO_HOLD;

// A calibration value beyond this (volts or gains) maps the 5 V span of a
// channel far outside anything a sensor reads; a gain or a matrix below these
// leaves its sensor no signal.
constexpr double LARGEST_VALUE = 1e4;
constexpr double SMALLEST_DETERMINANT = 1e-9;
constexpr double SMALLEST_GAIN = 1e-6;

double determinant(const mat3& m) {
    const double a[9] = {m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8]};
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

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

bool calibration_usable(const sensor_calibration& calibration, const vec3& gyro_zero) {
    const auto plausible = [](double v) { return std::isfinite(v) && std::fabs(v) <= LARGEST_VALUE; };
    for (int i = 0; i < 3; ++i) {
        if (!plausible(calibration.mag_offset[i]) || !plausible(calibration.accel_offset[i])) {
            return false;
        }
    }
    for (const mat3* m : {&calibration.mag_matrix, &calibration.accel_matrix}) {
        for (int i = 0; i < 9; ++i) {
            if (!plausible(m->m[i])) {
                return false;
            }
        }
        if (!(std::fabs(determinant(*m)) >= SMALLEST_DETERMINANT)) {
            return false;
        }
    }
    // The two gyros the estimator reads: channel 6 (index 0) and channel 5.
    for (int i = 0; i < 2; ++i) {
        if (!plausible(gyro_zero[i]) || !plausible(calibration.gyro_scale[i]) ||
            !(std::fabs(double(calibration.gyro_scale[i])) >= SMALLEST_GAIN)) {
            return false;
        }
    }
    return true;
}

bool load_front_end(sensor_front_end& input, const std::uint8_t* cal_record) {
    sensor_front_end loaded{};
    load_calibration(cal_record, loaded.calibration, loaded.gyro_zero);
    if (!calibration_usable(loaded.calibration, loaded.gyro_zero)) {
        return false;
    }
    input = loaded;
    return true;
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
