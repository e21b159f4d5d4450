#pragma once

#include <cstdint>

#include "api/unit_records.hpp"
#include "rotmath/numeric.hpp"

namespace tavrix {

// One first-order low-pass stage (bilinear transform, no pre-warping). The
// parameters are filled in afresh for every use so that the coefficients
// follow the unit's current sample rate; only the history persists.
struct lowpass_stage {
    float cutoff_hz;
    float sample_hz;
    std::uint8_t channel_count;
    float input[3];
    float prev_input[3];
    float output[3];
    float prev_output[3];
};

constexpr float ACCEL_CUTOFF_HZ = 5.0f;

// Reads the first channel_count values of input, advances history, writes
// output. In the initialising pass the stage passes its input through.
// Defined here so that each caller's fixed channel count unrolls its loops.
inline void lowpass_apply(lowpass_stage& stage, const float* input, lowpass_history& history, float* output,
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

// mag_dir, the 5 Hz cascade accel_filtered and the single stage accel_quick.
void filter_inputs(unit_state& unit, std::uint8_t phase);

}  // namespace tavrix
