#include <gtest/gtest.h>

#include <memory>

#include "orientation/orientation_cycle.hpp"
#include "support/float_checks.hpp"
#include "support/unit_driver.hpp"

namespace tavrix {
namespace {

using namespace test;

constexpr std::uint8_t BOTH_GYROS = FLAG_GYRO_X | FLAG_GYRO_Y;

class OrientationCycle : public ::testing::Test {
protected:
    unit_state unit{};

    // Field vectors of a unit at `pose`: gravity along reference z, the
    // magnetic field in the reference x-z plane.
    void measure(const mat3& pose) {
        mat3_mul_vec3(pose, vec3{{0.0f, 0.0f, 1.0f}}, unit.accel_filtered);
        mat3_mul_vec3(pose, vec3{{0.6f, 0.0f, 0.8f}}, unit.mag_dir);
        unit.accel_quick = unit.accel_filtered;
    }
};

TEST_F(OrientationCycle, InitialisingUpdateAlignsToTheFieldOrientation) {
    measure(euler_matrix(0.6f, -0.2f, 0.4f));
    const mat3 older = euler_matrix(0.1f, 0.1f, 0.1f);
    unit.prev_abs_orient = older;
    unit.internal_flags = WAS_MOVING;
    unit.still_count = 3;
    unit.motion_class = motion::rate;
    unit.correction = euler_matrix(0.2f, 0.0f, 0.0f);
    unit.last_step_angles = vec3{{0.1f, 0.2f, 0.3f}};
    const mat3 gyro_orient = euler_matrix(1.0f, 0.5f, -0.5f);
    unit.gyro_orient = gyro_orient;
    unit.step_angles = vec3{{0.01f, 0.02f, 0.03f}};
    unit.step_size_sq = 0.5f;

    update_orientation(unit, PHASE_INITIALISING);

    EXPECT_TRUE(same_bits(unit.abs_orient, unit.orientation));
    EXPECT_TRUE(same_bits(unit.abs_orient, unit.sensor_orient));
    EXPECT_TRUE(same_bits(unit.abs_orient, unit.prev_orientation));
    EXPECT_TRUE(same_bits(unit.abs_orient, unit.prev_sensor_orient));
    EXPECT_TRUE(same_bits(unit.abs_orient, unit.prev_abs_orient));
    EXPECT_TRUE(same_bits(unit.mag_dir, unit.prev_mag_dir));
    EXPECT_TRUE(same_bits(unit.accel_quick, unit.prev_accel_quick));
    EXPECT_TRUE(same_bits(IDENTITY, unit.correction));
    EXPECT_EQ(20, unit.still_count);
    EXPECT_TRUE(same_bits(vec3{}, unit.last_step_angles));
    EXPECT_EQ(SNAP_NEXT, unit.internal_flags);

    // The delta is taken against the history that was there before, and what
    // the alignment does not own is left alone.
    EXPECT_TRUE(same_bits(product(unit.abs_orient, transposed(older)), unit.abs_delta));
    EXPECT_EQ(motion::rate, unit.motion_class);
    EXPECT_TRUE(same_bits(gyro_orient, unit.gyro_orient));
    EXPECT_TRUE(same_bits(vec3{{0.01f, 0.02f, 0.03f}}, unit.step_angles));
    EXPECT_EQ(0.5f, unit.step_size_sq);
}

// Every step of a running update compares with the previous update, so the
// history is saved only at the end.
TEST_F(OrientationCycle, RunningUpdateWorksFromThePreviousHistory) {
    unit.config.flags = BOTH_GYROS;
    unit.sample_rate = 160.0f;
    measure(euler_matrix(0.6f, -0.2f, 0.4f));
    const mat3 older = euler_matrix(0.55f, -0.2f, 0.4f);
    const mat3 previous_sensor = euler_matrix(0.3f, -0.21f, 0.41f);
    unit.prev_abs_orient = older;
    unit.prev_sensor_orient = previous_sensor;
    unit.prev_mag_dir = unit.mag_dir;
    unit.prev_accel_quick = unit.accel_quick;
    unit.still_count = 20;
    const mat3 correction = euler_matrix(0.02f, 0.01f, -0.01f);
    unit.correction = correction;

    update_orientation(unit, PHASE_RUNNING);

    EXPECT_TRUE(same_bits(product(unit.abs_orient, transposed(older)), unit.abs_delta));
    EXPECT_TRUE(same_bits(previous_sensor, unit.gyro_orient));  // no turn, no rate: a zero step
    EXPECT_EQ(motion::still, unit.motion_class);
    EXPECT_TRUE(same_bits(correction, unit.correction));
    EXPECT_TRUE(same_bits(product(unit.sensor_orient, correction), unit.orientation));
    EXPECT_TRUE(near(vec3{{0.3f, -0.2f, 0.4f}}, euler_angles(unit.sensor_orient), 2e-6));

    EXPECT_TRUE(same_bits(unit.sensor_orient, unit.prev_sensor_orient));
    EXPECT_TRUE(same_bits(unit.orientation, unit.prev_orientation));
    EXPECT_TRUE(same_bits(unit.abs_orient, unit.prev_abs_orient));
}

// One moving update, 19 settling updates on the moving path, then the still
// path with the correction re-derived so that the output does not jump.
TEST_F(OrientationCycle, MotionThenSettling) {
    unit.config.flags = BOTH_GYROS | FLAG_NO_HOLD;
    unit.sample_rate = 160.0f;
    measure(euler_matrix(0.6f, -0.2f, 0.4f));
    update_orientation(unit, PHASE_INITIALISING);

    unit.calibrated.rate = vec3{{0.5f, 0.0f, 0.0f}};
    update_orientation(unit, PHASE_RUNNING);
    EXPECT_EQ(motion::rate, unit.motion_class);
    EXPECT_EQ(WAS_MOVING | SNAP_NEXT, unit.internal_flags);
    EXPECT_FALSE(near(unit.abs_orient, unit.orientation, 1e-3));

    unit.calibrated.rate = vec3{};
    for (int i = 1; i <= 19; ++i) {
        SCOPED_TRACE(i);
        update_orientation(unit, PHASE_RUNNING);
        ASSERT_EQ(motion::recently_moved, unit.motion_class);
        ASSERT_EQ(i, unit.still_count);
        ASSERT_TRUE(unit.internal_flags & WAS_MOVING);
        ASSERT_TRUE(same_bits(unit.gyro_orient, unit.sensor_orient));
    }

    const mat3 last_output = unit.orientation;
    update_orientation(unit, PHASE_RUNNING);
    EXPECT_EQ(motion::still, unit.motion_class);
    EXPECT_EQ(20, unit.still_count);
    EXPECT_EQ(SNAP_NEXT, unit.internal_flags);
    EXPECT_TRUE(same_bits(unit.abs_orient, unit.sensor_orient));
    EXPECT_TRUE(same_bits(product(unit.abs_delta, last_output), unit.orientation));
    EXPECT_TRUE(near(unit.orientation, product(unit.sensor_orient, unit.correction), 1e-6));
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
    EXPECT_TRUE(same_bits(mat3{}, driver.state().abs_delta));
    EXPECT_EQ(motion::still, driver.state().motion_class);
    EXPECT_EQ(1, driver.state().bias.bias_window_pos);
}

TEST_F(InitialisingPass, BiasTrackerSeesTheMotionClassOfThePassBefore) {
    ASSERT_TRUE(driver.start(level));
    driver.feed(field_codes(vec3{{0, 0, 1}}, vec3{{0.6f, 0, 0.8f}}, 0.5f));
    ASSERT_EQ(motion::rate, driver.state().motion_class);

    restart(level);
    EXPECT_EQ(motion::rate, driver.state().motion_class);
    EXPECT_TRUE(near(IDENTITY, driver.state().abs_delta, 1e-6));
    EXPECT_EQ(0, driver.state().bias.bias_window_pos);
}

TEST_F(InitialisingPass, BiasTrackerSeesTheTurnSinceThePassBefore) {
    ASSERT_TRUE(driver.start(level));
    restart(tilted);
    EXPECT_EQ(motion::still, driver.state().motion_class);
    EXPECT_FALSE(near(IDENTITY, driver.state().abs_delta, 0.1));
    EXPECT_EQ(0, driver.state().bias.bias_window_pos);

    restart(tilted);
    EXPECT_EQ(1, driver.state().bias.bias_window_pos);
}

}  // namespace
}  // namespace tavrix
