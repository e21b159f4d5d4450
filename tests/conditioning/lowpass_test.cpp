// The first-order low-pass stage and the filter bank built from it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "conditioning/lowpass.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// A 5 Hz stage at the given rate, acting on the first `channels` entries.
lowpass_stage stage_at(float sample_hz, std::uint8_t channels) {
    lowpass_stage stage{};
    stage.cutoff_hz = 5.0f;
    stage.sample_hz = sample_hz;
    stage.channel_count = channels;
    return stage;
}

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
        // A zero history is a stage that has settled at zero.
        lowpass_history history{};
        const float one = 1.0f;
        for (std::size_t n = 0; n < c.outputs.size(); ++n) {
            float out = 0.0f;
            lowpass_apply(stage, &one, history, &out, PHASE_RUNNING);
            EXPECT_EQ(float_bits(out), c.outputs[n]) << "output " << n << " = " << out;
        }
    }
}

TEST(Lowpass, StepShapeFollowsTheRateOnEveryUpdate) {
    // W = 5 * 2pi / rate: the first output is W / (W + 2) and the distance
    // from 1 then shrinks by (2 - W) / (2 + W) per update.
    for (const float rate : {160.0f, 80.0f}) {
        SCOPED_TRACE(rate);
        // At 160 Hz w is about 0.196, so the first output is about 0.089 and each gap shrinks by
        // about 0.821. The 1e-4 tolerance allows for float outputs.
        const double w = 5.0 * 6.2831852 / rate;
        lowpass_stage stage = stage_at(rate, 1);
        lowpass_history history{};
        const float one = 1.0f;
        float out = 0.0f;
        lowpass_apply(stage, &one, history, &out, PHASE_RUNNING);
        EXPECT_NEAR(out, w / (w + 2.0), 1e-6);
        for (int n = 0; n < 8; ++n) {
            const double before = 1.0 - out;
            lowpass_apply(stage, &one, history, &out, PHASE_RUNNING);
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
    lowpass_apply(stage, &one, slow, &at_160, PHASE_RUNNING);
    stage = stage_at(80.0f, 1);
    lowpass_apply(stage, &one, fast, &at_80, PHASE_RUNNING);
    // At 80 Hz the first output is about 0.164, against 0.089 at 160 Hz, a ratio of about 1.84.
    EXPECT_GT(at_80, 1.8f * at_160);
}

TEST(Lowpass, ChannelsUseTheirOwnHistorySlots) {
    lowpass_history history{{1, 2, 3}, {4, 5, 6}};
    const float input[3] = {10, 20, 30};
    float output[3] = {-1, -1, -1};

    // Zero channels: neither the history nor the output may change.
    lowpass_stage none = stage_at(160.0f, 0);
    lowpass_apply(none, input, history, output, PHASE_RUNNING);
    EXPECT_EQ(bytes_of(history), bytes_of(lowpass_history{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(output[0], -1.0f);

    // One channel updates only slot 0; slots 1 and 2 of both the history and the output are left
    // alone.
    lowpass_stage single = stage_at(160.0f, 1);
    lowpass_apply(single, input, history, output, PHASE_RUNNING);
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
    lowpass_apply(three, input, joint, output, PHASE_RUNNING);
    for (int i = 0; i < 3; ++i) {
        lowpass_history alone{{start_in[i]}, {start_out[i]}};
        lowpass_stage one = stage_at(80.0f, 1);
        float single_out = 0.0f;
        lowpass_apply(one, &input[i], alone, &single_out, PHASE_RUNNING);
        EXPECT_EQ(float_bits(single_out), float_bits(output[i])) << "channel " << i;
    }
}

unit_state unit_with_accel(const vec3& accel) {
    unit_state unit{};
    unit.calibrated.accel_cal = accel;
    unit.calibrated.mag_cal = vec3{{3, 4, 0}};
    unit.sample_rate = 160.0f;
    // A still_count of 1 marks the unit still; the tests set it to 0 to mark the unit as moving.
    unit.still_count = 1;
    return unit;
}

TEST(FilterInputs, InitialisingPassSettlesEveryStageOnTheSample) {
    const vec3 accel{{0.1f, -0.2f, 0.98f}};
    unit_state unit = unit_with_accel(accel);
    for (lowpass_history& h : unit.accel_filter) {
        h = lowpass_history{{5, 5, 5}, {-5, -5, -5}};
    }
    // PHASE_INITIALISING settles every stage onto the current sample, overwriting the ±5 history.
    filter_inputs(unit, PHASE_INITIALISING);
    EXPECT_TRUE(same_bits(accel, unit.accel_filtered));
    EXPECT_TRUE(same_bits(accel, unit.accel_quick));
    for (const lowpass_history& h : unit.accel_filter) {
        EXPECT_TRUE(same_floats(accel.v, h.prev_input, 3));
        EXPECT_TRUE(same_floats(accel.v, h.prev_output, 3));
    }
}

TEST(FilterInputs, ConstantInputStaysSettled) {
    const vec3 accel{{0.1f, -0.2f, 0.98f}};
    unit_state unit = unit_with_accel(accel);
    filter_inputs(unit, PHASE_INITIALISING);
    for (int n = 0; n < 300; ++n) {
        unit.sample_rate = n % 3 == 0 ? 80.0f : 160.0f;
        filter_inputs(unit, PHASE_RUNNING);
        ASSERT_TRUE(near(accel, unit.accel_filtered, 1e-6)) << "update " << n;
        ASSERT_TRUE(near(accel, unit.accel_quick, 1e-6)) << "update " << n;
    }
}

TEST(FilterInputs, MovingUnitRestartsTheCascadeButNotTheQuickStage) {
    unit_state unit = unit_with_accel(vec3{{0, 0, 1}});
    filter_inputs(unit, PHASE_INITIALISING);
    const vec3 jolt{{0.5f, 0.25f, 1.5f}};
    unit.calibrated.accel_cal = jolt;
    // A still_count of 0 counts as moving for this pass, so the cascade restarts on the jolt.
    unit.still_count = 0;
    filter_inputs(unit, PHASE_RUNNING);
    EXPECT_TRUE(same_bits(jolt, unit.accel_filtered));
    for (int s = 0; s < 2; ++s) {
        EXPECT_TRUE(same_floats(jolt.v, unit.accel_filter[s].prev_input, 3));
        EXPECT_TRUE(same_floats(jolt.v, unit.accel_filter[s].prev_output, 3));
    }
    EXPECT_LT(unit.accel_quick[0], 0.1f) << "the quick stage still lags";

    // Still again: the cascade filters from the restarted state.
    unit.still_count = 1;
    unit.calibrated.accel_cal = vec3{{0, 0, 1}};
    filter_inputs(unit, PHASE_RUNNING);
    EXPECT_GT(unit.accel_filtered[0], 0.4f);
    EXPECT_LT(unit.accel_filtered[0], 0.5f);
}

TEST(FilterInputs, MagneticDirectionIsTheUnitVector) {
    struct dir_case {
        vec3 mag_cal;
        vec3 mag_dir;
    };
    const dir_case cases[] = {
        {vec3{{3, 4, 0}}, vec3{{0.6f, 0.8f, 0}}},
        {vec3{{3072, 4096, 0}}, vec3{{0.6f, 0.8f, 0}}},  // direction does not depend on length
        {vec3{{0, 0, -1e-3f}}, vec3{{0, 0, -1}}},
        {vec3{}, vec3{}},  // no field: stays zero
    };
    for (const dir_case& c : cases) {
        unit_state unit = unit_with_accel(vec3{{0, 0, 1}});
        unit.calibrated.mag_cal = c.mag_cal;
        filter_inputs(unit, PHASE_RUNNING);
        EXPECT_TRUE(same_bits(c.mag_dir, unit.mag_dir));
    }
}

}  // namespace
}  // namespace tavrix::test
