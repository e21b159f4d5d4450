// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>

#include "orientation/motion.hpp"
#include "records/config_block.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix {
namespace {

using namespace test;

// ---- classify_motion ------------------------------------------------------

struct classify_case {
    const char* name;
    std::uint8_t flags;
    vec3 rate;
    vec3 accel_quick;
    vec3 prev_accel_quick;
    float sample_rate;
    // still_before seeds still_count; expected_still is the count after the call.
    std::uint8_t still_before;
    motion expected_class;
    std::uint8_t expected_still;
};

TEST(ClassifyMotion, ClassesAndStillCount) {
    // nudged differs from level by 0.01 in z only.
    const vec3 level{{0.0f, 0.0f, 1.0f}};
    const vec3 heavy{{0.7f, 0.7f, 0.7f}};  // squared length 1.47
    const vec3 nudged{{0.0f, 0.0f, 0.99f}};
    // 0.18 rad/s is about 10.3 deg/s and 0.17 about 9.7. The case with 0.17 and -0.17 has a vector
    // length of about 0.24 rad/s, near 13.8 deg/s, yet stays still, so the limit is not applied to
    // the length. The same 0.01 change trips at 160 Hz but not at 80 Hz.
    const classify_case cases[] = {
        {"x rate above 10 deg/s", BOTH_GYROS, {{0.18f, 0, 0}}, level, level, 160, 20, motion::rate, 0},
        {"negative y rate", BOTH_GYROS, {{0, -0.18f, 0}}, level, level, 160, 20, motion::rate, 0},
        {"third rate component", FLAG_GYRO_Y, {{0, 0, 0.18f}}, level, level, 160, 20, motion::rate, 0},
        {"rate below 10 deg/s", BOTH_GYROS, {{0.17f, -0.17f, 0}}, level, level, 160, 20, motion::still, 20},
        {"rate before magnitude", FLAG_GYRO_X, {{0.2f, 0, 0}}, heavy, level, 160, 20, motion::rate, 0},
        {"accel magnitude", FLAG_GYRO_X, {}, heavy, level, 160, 20, motion::accel_magnitude, 0},
        {"magnitude before change", BOTH_GYROS, {}, heavy, vec3{}, 160, 20, motion::accel_magnitude, 0},
        {"change of 0.01 at 160 Hz", BOTH_GYROS, {}, level, nudged, 160, 20, motion::accel_change, 0},
        {"change of 0.01 at 80 Hz", BOTH_GYROS, {}, level, nudged, 80, 20, motion::still, 20},
        {"no gyro flag ignores every test", FLAG_NO_HOLD, {{0.5f, 0.5f, 0}}, heavy, vec3{}, 160, 20, motion::still, 20},
        {"first quiet update after motion", BOTH_GYROS, {}, level, level, 160, 0, motion::recently_moved, 1},
        {"19th quiet update", BOTH_GYROS, {}, level, level, 160, 18, motion::recently_moved, 19},
        {"20th quiet update", BOTH_GYROS, {}, level, level, 160, 19, motion::still, 20},
        {"no gyro flag still counts up", 0, {}, level, level, 160, 3, motion::recently_moved, 4},
    };
    // Quiet updates count up and stay recently_moved until the count reaches 20, which it does not
    // pass (20 in, 20 out); every motion class resets it to 0. Flags without a gyro bit skip every
    // test but still count.
    for (const classify_case& c : cases) {
        SCOPED_TRACE(c.name);
        orientation_state est{};
        est.history.prev_accel_quick = c.prev_accel_quick;
        est.still_count = c.still_before;
        // Class 99 forces the call to write the stored class; the return value and the stored
        // class must match.
        est.motion_class = motion{99};
        EXPECT_EQ(c.expected_class, classify_motion(c.flags, {c.rate, c.accel_quick, c.sample_rate}, est));
        EXPECT_EQ(c.expected_class, est.motion_class);
        EXPECT_EQ(c.expected_still, est.still_count);
    }
}

// ---- the still and moving paths ---------------------------------------------

// Another bit of internal_flags, which the paths leave alone.
constexpr std::uint8_t OTHER_BIT = 0x02;

class MotionPaths : public ::testing::Test {
protected:
    std::uint8_t config_flags = 0;
    float sample_rate = 160.0f;
    orientation_state est{};

    // Each matrix gets a different pose so every result traces to the one input it must come from;
    // OTHER_BIT checks that the paths change only WAS_MOVING.
    void SetUp() override {
        est.abs_orient = euler_matrix(-0.4f, 0.3f, 0.2f);
        est.abs_angles = euler_angles(est.abs_orient);
        est.abs_delta = euler_matrix(0.01f, -0.02f, 0.005f);
        est.gyro_orient = euler_matrix(0.9f, 0.25f, 0.15f);
        est.correction = euler_matrix(0.05f, -0.03f, 0.02f);
        est.history.prev_orientation = euler_matrix(-0.35f, 0.28f, 0.21f);
        est.internal_flags = OTHER_BIT;
    }
};

TEST_F(MotionPaths, StillWithoutHoldTakesTheFieldOrientation) {
    config_flags = BOTH_GYROS | FLAG_NO_HOLD;
    const mat3 correction = est.correction;
    update_still(config_flags, est);
    EXPECT_TRUE(same_bits(est.abs_orient, est.sensor_orient));
    EXPECT_TRUE(same_bits(correction, est.correction));
    // On the still path the output is the sensor orientation times the correction.
    EXPECT_TRUE(same_bits(product(est.sensor_orient, correction), est.orientation));
    EXPECT_EQ(OTHER_BIT, est.internal_flags);
}

// Holding keeps the gyros' azimuth; elevation and roll come from gravity.
TEST_F(MotionPaths, StillWithHoldKeepsTheGyroAzimuth) {
    config_flags = BOTH_GYROS;
    update_still(config_flags, est);
    EXPECT_TRUE(same_bits(euler_angles(est.gyro_orient), est.gyro_angles));
    EXPECT_TRUE(same_bits(euler_matrix(est.gyro_angles[0], est.abs_angles[1], est.abs_angles[2]), est.sensor_orient));
    // Azimuth 0.9 from gyro_orient, elevation 0.3 and roll 0.2 from abs_orient.
    EXPECT_TRUE(near(vec3{{0.9f, 0.3f, 0.2f}}, euler_angles(est.sensor_orient), 2e-6));
    EXPECT_TRUE(same_bits(product(est.sensor_orient, est.correction), est.orientation));
}

// The first still update after motion keeps the output continuous and
// re-derives the correction that reproduces it.
TEST_F(MotionPaths, FirstStillUpdateAfterMotionRederivesTheCorrection) {
    for (const std::uint8_t flags : {BOTH_GYROS, std::uint8_t(BOTH_GYROS | FLAG_NO_HOLD)}) {
        SCOPED_TRACE(int(flags));
        SetUp();
        config_flags = flags;
        // WAS_MOVING marks the first still update after motion; it must be cleared while OTHER_BIT
        // stays.
        est.internal_flags = WAS_MOVING | OTHER_BIT;
        update_still(config_flags, est);

        EXPECT_EQ(OTHER_BIT, est.internal_flags);
        // The output is abs_delta applied to the previous output, so it continues from where
        // motion left it.
        EXPECT_TRUE(same_bits(product(est.abs_delta, est.history.prev_orientation), est.orientation));
        // correction = sensor^T × orientation; with sensor a rotation, sensor × correction gives
        // the orientation back within 1e-6 of rounding.
        EXPECT_TRUE(same_bits(product(transposed(est.sensor_orient), est.orientation), est.correction));
        EXPECT_TRUE(near(est.orientation, product(est.sensor_orient, est.correction), 1e-6));

        // The next still update uses that correction unchanged.
        const mat3 correction = est.correction;
        update_still(config_flags, est);
        EXPECT_TRUE(same_bits(correction, est.correction));
        EXPECT_TRUE(same_bits(product(est.sensor_orient, correction), est.orientation));
    }
}

TEST_F(MotionPaths, MovingTakesTheGyroOrientation) {
    // A zero step makes limit_correction remove nothing, so the correction must come through
    // unchanged.
    est.step_size_sq = 0.0f;
    const mat3 correction = est.correction;
    update_moving(sample_rate, est);
    // The moving path sets WAS_MOVING for the next still update.
    EXPECT_EQ(WAS_MOVING | OTHER_BIT, est.internal_flags);
    EXPECT_TRUE(same_bits(est.gyro_orient, est.sensor_orient));
    EXPECT_TRUE(near(correction, est.correction, 0.0));
    EXPECT_TRUE(same_bits(product(est.gyro_orient, est.correction), est.orientation));
}

// ---- limit_correction --------------------------------------------------------

// The correction's angles are cut to the limit, and the limited rotation is
// taken off the old correction: K^T on the left.
TEST(LimitCorrection, CutsEachAngleToTheLimit) {
    struct limit_case {
        const char* name;
        float step_size_sq;
        double limit;
    };
    // For 2e-5, 160 × 2e-5 = 0.0032 against sqrt(2e-5), about 0.0045; for 0.0001875, 160 ×
    // 0.0001875 = 0.03 against its root, about 0.0137. Each expected limit is the smaller of the
    // two.
    const limit_case cases[] = {
        {"slow step: rate times size squared", 2e-5f, float(160.0 * double(2e-5f))},
        {"fast step: size", 0.0001875f, float(std::sqrt(double(0.0001875f)))},
    };
    const mat3 old_correction = euler_matrix(0.1f, -0.05f, 0.002f);
    const vec3 old_angles = euler_angles(old_correction);
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        orientation_state est{};
        est.step_size_sq = c.step_size_sq;
        est.correction = old_correction;
        limit_correction(160.0f, est);

        // The limit must lie between the roll of 0.002 and the elevation magnitude of 0.05, so
        // azimuth and elevation are cut and roll passes whole.
        ASSERT_LT(c.limit, 0.05);
        ASSERT_GT(c.limit, 0.002);
        const float limit = float(c.limit);
        // Cut angles keep their sign: 0.1 becomes +limit, -0.05 becomes -limit.
        const mat3 limited = euler_matrix(limit, -limit, old_angles[2]);
        EXPECT_TRUE(same_bits(product(transposed(limited), old_correction), est.correction));
    }
}

TEST(LimitCorrection, EdgeCases) {
    struct edge_case {
        const char* name;
        mat3 correction;
        float step_size_sq;
        mat3 expected;
        double tolerance;
    };
    const mat3 some_correction = euler_matrix(0.1f, -0.2f, 0.3f);
    // A zero step gives a limit of 0, removing nothing. A step of 1e-4 gives min(0.016, 0.01) =
    // 0.01, above every angle of 0.001 or less, so the whole correction goes and only rounding
    // near 3e-7 is left.
    const edge_case cases[] = {
        {"identity stays the identity", IDENTITY, 0.0004f, IDENTITY, 0.0},
        {"no step leaves any correction", some_correction, 0.0f, some_correction, 0.0},
        {"angles within the limit are removed whole", euler_matrix(0.001f, 0.0005f, -0.001f), 0.0001f, IDENTITY, 3e-7},
    };
    for (const edge_case& c : cases) {
        SCOPED_TRACE(c.name);
        orientation_state est{};
        est.step_size_sq = c.step_size_sq;
        est.correction = c.correction;
        limit_correction(160.0f, est);
        EXPECT_TRUE(near(c.expected, est.correction, c.tolerance));
    }
}

}  // namespace
}  // namespace tavrix
