// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <memory>

#include "orientation/orientation_cycle.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"
#include "support/unit_driver.hpp"

namespace tavrix {
namespace {

using namespace test;

class OrientationCycle : public ::testing::Test {
protected:
    std::uint8_t config_flags = 0;
    float sample_rate = 160.0f;
    calibrated_inputs calibrated{};
    filtered_inputs filtered{};
    orientation_state est{};

    void update(bool first_pass) {
        update_orientation(calibrated, filtered, sample_rate, config_flags, first_pass, est);
    }

    // Field vectors of a unit at `pose`: gravity along reference z, the
    // magnetic field in the reference x-z plane.
    void measure(const mat3& pose) {
        mat3_mul_vec3(pose, vec3{{0.0f, 0.0f, 1.0f}}, filtered.accel_filtered);
        mat3_mul_vec3(pose, vec3{{0.6f, 0.0f, 0.8f}}, filtered.mag_dir);
        filtered.accel_quick = filtered.accel_filtered;
    }
};

TEST_F(OrientationCycle, InitialisingUpdateAlignsToTheFieldOrientation) {
    measure(euler_matrix(0.6f, -0.2f, 0.4f));
    const mat3 older = euler_matrix(0.1f, 0.1f, 0.1f);
    est.history.prev_abs_orient = older;
    est.internal_flags = WAS_MOVING;
    est.still_count = 3;
    est.motion_class = motion::rate;
    est.correction = euler_matrix(0.2f, 0.0f, 0.0f);
    est.last_step_angles = vec3{{0.1f, 0.2f, 0.3f}};
    const mat3 gyro_orient = euler_matrix(1.0f, 0.5f, -0.5f);
    est.gyro_orient = gyro_orient;
    est.step_angles = vec3{{0.01f, 0.02f, 0.03f}};
    est.step_size_sq = 0.5f;

    update(true);

    EXPECT_TRUE(same_bits(est.abs_orient, est.orientation));
    EXPECT_TRUE(same_bits(est.abs_orient, est.sensor_orient));
    EXPECT_TRUE(same_bits(est.abs_orient, est.history.prev_orientation));
    EXPECT_TRUE(same_bits(est.abs_orient, est.history.prev_sensor_orient));
    EXPECT_TRUE(same_bits(est.abs_orient, est.history.prev_abs_orient));
    EXPECT_TRUE(same_bits(filtered.mag_dir, est.history.prev_mag_dir));
    EXPECT_TRUE(same_bits(filtered.accel_quick, est.history.prev_accel_quick));
    EXPECT_TRUE(same_bits(IDENTITY, est.correction));
    EXPECT_EQ(20, est.still_count);
    EXPECT_TRUE(same_bits(vec3{}, est.last_step_angles));
    EXPECT_EQ(0, est.internal_flags);

    // The delta is taken against the history that was there before, and what
    // the alignment does not own is left alone.
    EXPECT_TRUE(same_bits(product(est.abs_orient, transposed(older)), est.abs_delta));
    EXPECT_EQ(motion::rate, est.motion_class);
    EXPECT_TRUE(same_bits(gyro_orient, est.gyro_orient));
    EXPECT_TRUE(same_bits(vec3{{0.01f, 0.02f, 0.03f}}, est.step_angles));
    EXPECT_EQ(0.5f, est.step_size_sq);
}

// Every step of a running update compares with the previous update, so the
// history is saved only at the end.
TEST_F(OrientationCycle, RunningUpdateWorksFromThePreviousHistory) {
    config_flags = BOTH_GYROS;
    measure(euler_matrix(0.6f, -0.2f, 0.4f));
    const mat3 older = euler_matrix(0.55f, -0.2f, 0.4f);
    const mat3 previous_sensor = euler_matrix(0.3f, -0.21f, 0.41f);
    est.history.prev_abs_orient = older;
    est.history.prev_sensor_orient = previous_sensor;
    est.history.prev_mag_dir = filtered.mag_dir;
    est.history.prev_accel_quick = filtered.accel_quick;
    est.still_count = 20;
    const mat3 correction = euler_matrix(0.02f, 0.01f, -0.01f);
    est.correction = correction;

    update(false);

    EXPECT_TRUE(same_bits(product(est.abs_orient, transposed(older)), est.abs_delta));
    EXPECT_TRUE(same_bits(previous_sensor, est.gyro_orient));  // no turn, no rate: a zero step
    EXPECT_EQ(motion::still, est.motion_class);
    EXPECT_TRUE(same_bits(correction, est.correction));
    EXPECT_TRUE(same_bits(product(est.sensor_orient, correction), est.orientation));
    EXPECT_TRUE(near(vec3{{0.3f, -0.2f, 0.4f}}, euler_angles(est.sensor_orient), 2e-6));

    EXPECT_TRUE(same_bits(est.sensor_orient, est.history.prev_sensor_orient));
    EXPECT_TRUE(same_bits(est.orientation, est.history.prev_orientation));
    EXPECT_TRUE(same_bits(est.abs_orient, est.history.prev_abs_orient));
}

// One moving update, 19 settling updates on the moving path, then the still
// path with the correction re-derived so that the output does not jump.
TEST_F(OrientationCycle, MotionThenSettling) {
    config_flags = BOTH_GYROS | FLAG_NO_HOLD;
    measure(euler_matrix(0.6f, -0.2f, 0.4f));
    update(true);

    calibrated.rate = vec3{{0.5f, 0.0f, 0.0f}};
    update(false);
    EXPECT_EQ(motion::rate, est.motion_class);
    EXPECT_EQ(WAS_MOVING, est.internal_flags);
    EXPECT_FALSE(near(est.abs_orient, est.orientation, 1e-3));

    calibrated.rate = vec3{};
    for (int i = 1; i <= 19; ++i) {
        SCOPED_TRACE(i);
        update(false);
        ASSERT_EQ(motion::recently_moved, est.motion_class);
        ASSERT_EQ(i, est.still_count);
        ASSERT_TRUE(est.internal_flags & WAS_MOVING);
        ASSERT_TRUE(same_bits(est.gyro_orient, est.sensor_orient));
    }

    const mat3 last_output = est.orientation;
    update(false);
    EXPECT_EQ(motion::still, est.motion_class);
    EXPECT_EQ(20, est.still_count);
    EXPECT_EQ(0, est.internal_flags);
    EXPECT_TRUE(same_bits(est.abs_orient, est.sensor_orient));
    EXPECT_TRUE(same_bits(product(est.abs_delta, last_output), est.orientation));
    EXPECT_TRUE(near(est.orientation, product(est.sensor_orient, est.correction), 1e-6));
}

// ---- the initialising pass inside a whole update cycle -----------------------

// On the initialising pass the gyro bias tracker runs after the alignment: it
// sees abs_delta against the history of the unit's last pass and the motion
// class of that pass, which the alignment does not touch.
class InitialisingPass : public ::testing::Test {
protected:
    std::unique_ptr<library_state> lib = fresh_library();
    unit_driver driver{*lib, 1};
    const channel_codes level = field_codes(vec3{{0, 0, 1}}, vec3{{0.6f, 0, 0.8f}});
    const channel_codes tilted = field_codes(vec3{{0.3f, 0, 0.95f}}, vec3{{0.6f, 0, 0.8f}});

    void SetUp() override { driver.load(identity_calibration()); }

    void restart(const channel_codes& n) {
        library_reset(*lib, driver.unit);
        ASSERT_TRUE(driver.start(n));
    }
};

TEST_F(InitialisingPass, NeverProcessedUnitAcceptsTheFirstBiasSample) {
    ASSERT_TRUE(driver.start(level));
    EXPECT_TRUE(same_bits(mat3{}, driver.state().estimate.abs_delta));
    EXPECT_EQ(motion::still, driver.state().estimate.motion_class);
    EXPECT_EQ(1, driver.state().conditioning.bias.bias_window_pos);
}

TEST_F(InitialisingPass, BiasTrackerSeesTheMotionClassOfThePassBefore) {
    ASSERT_TRUE(driver.start(level));
    driver.feed(field_codes(vec3{{0, 0, 1}}, vec3{{0.6f, 0, 0.8f}}, 0.5f));
    ASSERT_EQ(motion::rate, driver.state().estimate.motion_class);

    restart(level);
    EXPECT_EQ(motion::rate, driver.state().estimate.motion_class);
    EXPECT_TRUE(near(IDENTITY, driver.state().estimate.abs_delta, 1e-6));
    EXPECT_EQ(0, driver.state().conditioning.bias.bias_window_pos);
}

TEST_F(InitialisingPass, BiasTrackerSeesTheTurnSinceThePassBefore) {
    ASSERT_TRUE(driver.start(level));
    restart(tilted);
    EXPECT_EQ(motion::still, driver.state().estimate.motion_class);
    EXPECT_FALSE(near(IDENTITY, driver.state().estimate.abs_delta, 0.1));
    EXPECT_EQ(0, driver.state().conditioning.bias.bias_window_pos);

    restart(tilted);
    EXPECT_EQ(1, driver.state().conditioning.bias.bias_window_pos);
}

}  // namespace
}  // namespace tavrix
