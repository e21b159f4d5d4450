#include "conditioning/lowpass.hpp"

namespace tavrix {

void filter_inputs(unit_state& unit, std::uint8_t phase) {
    unit.mag_dir = unit.calibrated.mag_cal;
    vec3_normalize(unit.mag_dir);

    lowpass_stage stage{};
    stage.cutoff_hz = ACCEL_CUTOFF_HZ;
    stage.sample_hz = unit.sample_rate;
    stage.channel_count = 3;

    vec3 first_stage;
    lowpass_apply(stage, unit.calibrated.accel_cal.v, unit.accel_filter[0], first_stage.v, phase);
    lowpass_apply(stage, first_stage.v, unit.accel_filter[1], unit.accel_filtered.v, phase);
    // The last classification found the unit moving: restart the cascade
    // from the present sample so that it follows without lag.
    if (unit.still_count == 0) {
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < 3; ++i) {
                unit.accel_filter[s].prev_input[i] = unit.calibrated.accel_cal[i];
                unit.accel_filter[s].prev_output[i] = unit.calibrated.accel_cal[i];
            }
        }
        unit.accel_filtered = unit.calibrated.accel_cal;
    }

    lowpass_apply(stage, unit.calibrated.accel_cal.v, unit.accel_filter[2], unit.accel_quick.v, phase);
}

}  // namespace tavrix
