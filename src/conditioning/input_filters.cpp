// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "conditioning/input_filters.hpp"

namespace tavrix {

void filter_inputs(const calibrated_inputs& in, float sample_rate, bool first_pass, bool moving_last_pass,
                   accel_filter_bank& bank, filtered_inputs& out) {
    // mag_dir carries only the direction of mag_cal; its length is discarded.
    out.mag_dir = in.mag_cal;
    vec3_normalize(out.mag_dir);

    // One stage serves all three filters, so their coefficients follow this pass's sample rate.
    const lowpass_stage stage{ACCEL_CUTOFF_HZ, sample_rate, 3};
    vec3 first_stage;
    lowpass_apply(stage, in.accel_cal.v, bank.accel_filter[0], first_stage.v, first_pass);
    lowpass_apply(stage, first_stage.v, bank.accel_filter[1], out.accel_filtered.v, first_pass);
    // Both cascade histories are overwritten with the present sample, so the next pass starts from
    // it without lag.
    if (moving_last_pass) {
        for (int s = 0; s < 2; ++s) {
            lowpass_history& history = bank.accel_filter[s];
            for (int i = 0; i < 3; ++i) {
                history.prev_input[i] = in.accel_cal[i];
                history.prev_output[i] = in.accel_cal[i];
            }
        }
        out.accel_filtered = in.accel_cal;
    }

    // accel_quick reads the unfiltered input and is never reset after motion.
    lowpass_apply(stage, in.accel_cal.v, bank.accel_filter[2], out.accel_quick.v, first_pass);
}

}  // namespace tavrix
