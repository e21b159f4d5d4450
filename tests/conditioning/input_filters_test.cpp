// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The input filter bank: the magnetic direction and the two low-pass views
// of the acceleration.
#include <gtest/gtest.h>

#include "conditioning/input_filters.hpp"
#include "support/float_checks.hpp"

namespace tavrix::test {
namespace {

// One filter bank with its inputs: a magnetic field (3, 4, 0), 160 Hz.
struct filter_run {
    // The bank's inputs: filter_inputs reads accel_cal and mag_cal.
    calibrated_inputs in{};
    float sample_rate = 160.0f;
    // When true, the next pass restarts the cascade on the current sample.
    bool moving_last_pass = false;
    // Filter history that carries over between passes; zero-initialised until the first pass.
    accel_filter_bank bank{};
    filtered_inputs out{};

    explicit filter_run(const vec3& accel) {
        in.accel_cal = accel;
        in.mag_cal = vec3{{3, 4, 0}};
    }
    void run(bool first_pass) { filter_inputs(in, sample_rate, first_pass, moving_last_pass, bank, out); }
};

// The history starts at ±5, so any stage the initialising pass failed to overwrite would show up.
TEST(FilterInputs, InitialisingPassSettlesEveryStageOnTheSample) {
    const vec3 accel{{0.1f, -0.2f, 0.98f}};
    filter_run filters(accel);
    for (lowpass_history& h : filters.bank.accel_filter) {
        h = lowpass_history{{5, 5, 5}, {-5, -5, -5}};
    }
    filters.run(true);
    EXPECT_TRUE(same_bits(accel, filters.out.accel_filtered));
    EXPECT_TRUE(same_bits(accel, filters.out.accel_quick));
    for (const lowpass_history& h : filters.bank.accel_filter) {
        EXPECT_TRUE(same_floats(accel.v, h.prev_input, 3));
        EXPECT_TRUE(same_floats(accel.v, h.prev_output, 3));
    }
}

TEST(FilterInputs, ConstantInputStaysSettled) {
    const vec3 accel{{0.1f, -0.2f, 0.98f}};
    filter_run filters(accel);
    filters.run(true);
    for (int n = 0; n < 300; ++n) {
        // Every third update runs at 80 Hz; a settled bank must hold its value whatever rate each
        // update uses.
        filters.sample_rate = n % 3 == 0 ? 80.0f : 160.0f;
        filters.run(false);
        ASSERT_TRUE(near(accel, filters.out.accel_filtered, 1e-6)) << "update " << n;
        ASSERT_TRUE(near(accel, filters.out.accel_quick, 1e-6)) << "update " << n;
    }
}

// A moving pass resets both cascade stages onto the jolt, so the filtered output equals it
// exactly, while the quick stage keeps filtering from its old value of 0.
TEST(FilterInputs, MovingUnitRestartsTheCascadeButNotTheQuickStage) {
    filter_run filters(vec3{{0, 0, 1}});
    filters.run(true);
    const vec3 jolt{{0.5f, 0.25f, 1.5f}};
    filters.in.accel_cal = jolt;
    filters.moving_last_pass = true;
    filters.run(false);
    EXPECT_TRUE(same_bits(jolt, filters.out.accel_filtered));
    for (int s = 0; s < 2; ++s) {
        EXPECT_TRUE(same_floats(jolt.v, filters.bank.accel_filter[s].prev_input, 3));
        EXPECT_TRUE(same_floats(jolt.v, filters.bank.accel_filter[s].prev_output, 3));
    }
    EXPECT_LT(filters.out.accel_quick[0], 0.1f) << "the quick stage still lags";

    // Still again: the cascade filters from the restarted state.
    filters.moving_last_pass = false;
    filters.in.accel_cal = vec3{{0, 0, 1}};
    filters.run(false);
    EXPECT_GT(filters.out.accel_filtered[0], 0.4f);
    EXPECT_LT(filters.out.accel_filtered[0], 0.5f);
}

TEST(FilterInputs, MagneticDirectionIsTheUnitVector) {
    struct dir_case {
        vec3 mag_cal;
        vec3 mag_dir;
    };
    // A zero field gives a zero direction rather than NaN.
    const dir_case cases[] = {
        {vec3{{3, 4, 0}}, vec3{{0.6f, 0.8f, 0}}},
        {vec3{{3072, 4096, 0}}, vec3{{0.6f, 0.8f, 0}}},  // direction does not depend on length
        {vec3{{0, 0, -1e-3f}}, vec3{{0, 0, -1}}},
        {vec3{}, vec3{}},  // no field: stays zero
    };
    for (const dir_case& c : cases) {
        filter_run filters(vec3{{0, 0, 1}});
        filters.in.mag_cal = c.mag_cal;
        filters.run(false);
        EXPECT_TRUE(same_bits(c.mag_dir, filters.out.mag_dir));
    }
}

}  // namespace
}  // namespace tavrix::test
