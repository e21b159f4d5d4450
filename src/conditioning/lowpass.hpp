#pragma once

#include <cstdint>

#include "api/unit_records.hpp"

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
void lowpass_apply(lowpass_stage& stage, const float* input, lowpass_history& history, float* output,
                   std::uint8_t phase);

// mag_dir, the 5 Hz cascade accel_filtered and the single stage accel_quick.
void filter_inputs(unit_state& unit, std::uint8_t phase);

}  // namespace tavrix
