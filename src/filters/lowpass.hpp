// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The one filter element: a first-order low-pass stage (bilinear transform,
// no pre-warping). Input conditioning and output smoothing each keep their
// own histories and cutoffs.
#pragma once

#include <cstdint>

#include "exact_maths/numeric.hpp"

namespace tavrix {

// What persists of one stage between updates; a single-channel stage uses
// entry 0 of each half.
struct lowpass_history {
    float prev_input[3];
    float prev_output[3];
};
static_assert(sizeof(lowpass_history) == 24);

// A stage's parameters, filled in afresh for every use so that the
// coefficients follow the unit's current sample rate.
struct lowpass_stage {
    float cutoff_hz;
    float sample_hz;
    std::uint8_t channel_count;
};

// Reads the first channel_count values of input, advances history, writes
// output (which may be the input). On the first pass the stage passes its
// input through and only records it. Defined here so that each caller's
// fixed channel count unrolls its loops.
inline void lowpass_apply(const lowpass_stage& stage, const float* input, lowpass_history& history, float* output,
                          bool first_pass) {
    const int count = stage.channel_count;
    if (first_pass) {
        for (int i = 0; i < count; ++i) {
            const float x = input[i];
            output[i] = x;
            history.prev_input[i] = x;
            history.prev_output[i] = x;
        }
        return;
    }
    if (count <= 0) {
        return;
    }
    const double w = (double(stage.cutoff_hz) * TWO_PI_AS_PRINTED) * (1.0 / double(stage.sample_hz));
    const float big_w = store_float(w);
    // A comes from the unrounded w, B from the rounded W.
    const float a = store_float(w - 2.0);
    const float b = store_float(double(big_w) + 2.0);
    for (int i = 0; i < count; ++i) {
        const float x = input[i];
        const float y =
            store_float((double(big_w) * (double(x) + history.prev_input[i]) - double(a) * history.prev_output[i]) / b);
        output[i] = y;
        history.prev_input[i] = x;
        history.prev_output[i] = y;
    }
}

}  // namespace tavrix
