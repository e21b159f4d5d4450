#include "kalman/sensor_input.hpp"

#include <cstring>

#include "api/library.hpp"
#include "api/raw_record.hpp"
#include "api/update_cycle.hpp"
#include "conditioning/calibration.hpp"

namespace tavrix {

namespace {

// Both gyros, no dead band: the filter wants every bit of rate, and it keeps
// its own bias estimates, so the zero levels stay the calibration record's.
constexpr std::uint8_t FRONT_END_FLAGS = FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_NO_HOLD;

}  // namespace

bool load_front_end(sensor_front_end& input, const std::uint8_t* cal_record) {
    input.unit = unit_state{};
    load_calibration(input.unit, cal_record);
    input.unit.config.flags = FRONT_END_FLAGS;
    input.counting = false;
    const std::uint16_t marker =
        static_cast<std::uint16_t>(cal_record[cal_layout::MARKER] | cal_record[cal_layout::MARKER + 1] << 8);
    return marker == cal_layout::VALID_MARKER;
}

void restart_front_end(sensor_front_end& input) { input.counting = false; }

bool read_sample(sensor_front_end& input, const std::uint8_t* raw, sensor_sample& out) {
    unit_state& unit = input.unit;
    std::memcpy(unit.raw.bytes, raw, sizeof unit.raw.bytes);
    if (!decode_raw_record(unit)) {
        return false;
    }
    // The first record counts as one step, like the classic chain's first pass.
    if (!update_sample_rate(unit, input.counting ? PHASE_RUNNING : PHASE_INITIALISING)) {
        return false;
    }
    input.counting = true;
    calibrate_inputs(unit, PHASE_RUNNING);
    for (int i = 0; i < 3; ++i) {
        out.accel[i] = unit.accel_cal[i];
        out.mag[i] = unit.mag_cal[i];
    }
    // The classic chain's first gyro (channel 6) turns about sensor z, its
    // second (channel 5) about sensor y.
    out.rate_z = unit.rate[0];
    out.rate_y = unit.rate[1];
    out.dt = 1.0 / double(unit.sample_rate);
    return true;
}

}  // namespace tavrix
