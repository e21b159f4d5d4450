#include "conditioning/lowpass.hpp"

#include "rotmath/numeric.hpp"

namespace tavrix {

void lowpass_apply(lowpass_stage& stage, const float* input, lowpass_history& history, float* output,
                   std::uint8_t phase) {
    const int count = stage.channel_count;
    for (int i = 0; i < count; ++i) {
        stage.input[i] = input[i];
        stage.prev_input[i] = history.prev_input[i];
        stage.prev_output[i] = history.prev_output[i];
    }

    if (phase == PHASE_INITIALISING) {
        for (int i = 0; i < count; ++i) {
            stage.output[i] = stage.input[i];
        }
    } else if (count > 0) {
        const double w = (double(stage.cutoff_hz) * TWO_PI) * (1.0 / double(stage.sample_hz));
        const float big_w = store_float(w);
        // A comes from the unrounded w, B from the rounded W.
        const float a = store_float(w - 2.0);
        const float b = store_float(double(big_w) + 2.0);
        for (int i = 0; i < count; ++i) {
            stage.output[i] = store_float((double(big_w) * (double(stage.input[i]) + stage.prev_input[i]) -
                                           double(a) * stage.prev_output[i]) /
                                          b);
        }
    }

    for (int i = 0; i < count; ++i) {
        output[i] = stage.output[i];
        history.prev_input[i] = stage.input[i];
        history.prev_output[i] = stage.output[i];
    }
}

void filter_inputs(unit_state& unit, std::uint8_t phase) {
    unit.mag_dir = unit.mag_cal;
    vec3_normalize(unit.mag_dir);

    lowpass_stage stage{};
    stage.cutoff_hz = ACCEL_CUTOFF_HZ;
    stage.sample_hz = unit.sample_rate;
    stage.channel_count = 3;

    vec3 first_stage;
    lowpass_apply(stage, unit.accel_cal.v, unit.accel_filter[0], first_stage.v, phase);
    lowpass_apply(stage, first_stage.v, unit.accel_filter[1], unit.accel_filtered.v, phase);
    // The last classification found the unit moving: restart the cascade
    // from the present sample so that it follows without lag.
    if (unit.still_count == 0) {
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < 3; ++i) {
                unit.accel_filter[s].prev_input[i] = unit.accel_cal[i];
                unit.accel_filter[s].prev_output[i] = unit.accel_cal[i];
            }
        }
        unit.accel_filtered = unit.accel_cal;
    }

    lowpass_apply(stage, unit.accel_cal.v, unit.accel_filter[2], unit.accel_quick.v, phase);
}

}  // namespace tavrix
