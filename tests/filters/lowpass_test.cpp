// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The first-order low-pass stage.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "filters/lowpass.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

lowpass_stage stage_at(float sample_hz, std::uint8_t channels) { return lowpass_stage{5.0f, sample_hz, channels}; }

struct step_case {
    float sample_hz;
    std::array<std::uint32_t, 6> outputs;  // float bits of the first six outputs
};

TEST(Lowpass, StepResponseBitForBit) {
    // A unit step into a settled-at-zero stage. The coefficients are W = w,
    // A = w - 2 from the unrounded w, B = W + 2, each rounded to float, and
    // every output is formed in double and rounded once. 160 / 11 is the rate
    // of a counter that skipped ten records.
    const step_case cases[] = {
        {160.0f, {0x3db7165d, 0x3e8121b6, 0x3ec5964c, 0x3efdcd8d, 0x3f15fbda, 0x3f28f068}},
        {80.0f, {0x3e281018, 0x3ee082dc, 0x3f1f707b, 0x3f3f229c, 0x3f546d4b, 0x3f62bacd}},
        {float(160.0 / 11.0), {0x3f04eb22, 0x3f825d60, 0x3f7fd17a, 0x3f8000e5, 0x3f7fffef, 0x3f800000}},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.sample_hz);
        lowpass_stage stage = stage_at(c.sample_hz, 1);
        lowpass_history history{};
        const float one = 1.0f;
        for (std::size_t n = 0; n < c.outputs.size(); ++n) {
            float out = 0.0f;
            lowpass_apply(stage, &one, history, &out, false);
            EXPECT_EQ(float_bits(out), c.outputs[n]) << "output " << n << " = " << out;
        }
    }
}

TEST(Lowpass, StepShapeFollowsTheRateOnEveryUpdate) {
    // W = 5 * 2pi / rate: the first output is W / (W + 2) and the distance
    // from 1 then shrinks by (2 - W) / (2 + W) per update.
    for (const float rate : {160.0f, 80.0f}) {
        SCOPED_TRACE(rate);
        const double w = 5.0 * 6.2831852 / rate;
        lowpass_stage stage = stage_at(rate, 1);
        lowpass_history history{};
        const float one = 1.0f;
        float out = 0.0f;
        lowpass_apply(stage, &one, history, &out, false);
        EXPECT_NEAR(out, w / (w + 2.0), 1e-6);
        for (int n = 0; n < 8; ++n) {
            const double before = 1.0 - out;
            lowpass_apply(stage, &one, history, &out, false);
            EXPECT_NEAR((1.0 - out) / before, (2.0 - w) / (2.0 + w), 1e-4);
        }
    }
    // The same history at a new rate uses the new coefficients at once.
    lowpass_history slow{};
    lowpass_history fast{};
    const float one = 1.0f;
    float at_160 = 0.0f;
    float at_80 = 0.0f;
    lowpass_stage stage = stage_at(160.0f, 1);
    lowpass_apply(stage, &one, slow, &at_160, false);
    stage = stage_at(80.0f, 1);
    lowpass_apply(stage, &one, fast, &at_80, false);
    EXPECT_GT(at_80, 1.8f * at_160);
}

TEST(Lowpass, ChannelsUseTheirOwnHistorySlots) {
    lowpass_history history{{1, 2, 3}, {4, 5, 6}};
    const float input[3] = {10, 20, 30};
    float output[3] = {-1, -1, -1};

    lowpass_stage none = stage_at(160.0f, 0);
    lowpass_apply(none, input, history, output, false);
    EXPECT_EQ(bytes_of(history), bytes_of(lowpass_history{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(output[0], -1.0f);

    lowpass_stage single = stage_at(160.0f, 1);
    lowpass_apply(single, input, history, output, false);
    EXPECT_EQ(history.prev_input[0], 10.0f);
    EXPECT_EQ(history.prev_output[0], output[0]);
    EXPECT_EQ(bytes_of(history.prev_input[1]), bytes_of(2.0f));
    EXPECT_EQ(history.prev_output[2], 6.0f);
    EXPECT_EQ(output[1], -1.0f);

    // Three channels of one stage step as three independent stages.
    const float start_in[3] = {0.5f, -1, 2};
    const float start_out[3] = {0.25f, 3, -2};
    lowpass_history joint{{start_in[0], start_in[1], start_in[2]}, {start_out[0], start_out[1], start_out[2]}};
    lowpass_stage three = stage_at(80.0f, 3);
    lowpass_apply(three, input, joint, output, false);
    for (int i = 0; i < 3; ++i) {
        lowpass_history alone{{start_in[i]}, {start_out[i]}};
        lowpass_stage one = stage_at(80.0f, 1);
        float single_out = 0.0f;
        lowpass_apply(one, &input[i], alone, &single_out, false);
        EXPECT_EQ(float_bits(single_out), float_bits(output[i])) << "channel " << i;
    }
}

}  // namespace
}  // namespace tavrix::test
