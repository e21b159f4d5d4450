// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The two-gyro Kalman estimator on simulated records: static poses over the
// sphere, a start after a stray record, convergence from a wrong state, bias
// tracking, a magnet near the unit, and recovery from samples that are not
// numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kalman/estimator.hpp"
#include "support/kalman_unit_driver.hpp"

namespace tavrix::test {
namespace {

using kalman::estimate;

constexpr double DOUBLE_NAN = std::numeric_limits<double>::quiet_NaN();
constexpr double DOUBLE_INF = std::numeric_limits<double>::infinity();

struct named_pose_case {
    const char* name;
    double azimuth, elevation, roll;  // degrees
};

class KalmanStaticPose : public ::testing::TestWithParam<named_pose_case> {};

TEST_P(KalmanStaticPose, SettlesOnThePose) {
    const named_pose_case& c = GetParam();
    const sim::pose truth = sim::pose_degrees(c.azimuth, c.elevation, c.roll);
    kalman_unit_driver driver;
    driver.hold(truth, 5.0);
    ASSERT_TRUE(driver.answered);
    EXPECT_LT(driver.error_deg(truth), 0.5);
    EXPECT_LT(driver.last.uncertainty, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Sphere, KalmanStaticPose,
    ::testing::Values(named_pose_case{"level", 0, 0, 0}, named_pose_case{"east", 90, 0, 0},
                      named_pose_case{"south", 180, 0, 0}, named_pose_case{"west_tilted", -90, 20, -30},
                      named_pose_case{"rolled_over", 45, 10, 170}, named_pose_case{"upside_down", -120, 0, 180},
                      named_pose_case{"steep_up", 30, 80, 10}, named_pose_case{"near_vertical_up", -60, 88, 0},
                      named_pose_case{"near_vertical_down", 150, -85, 40},
                      named_pose_case{"vertical_rolled", 10, 89.5, 90}, named_pose_case{"on_its_side", 0, 0, 90}),
    [](const ::testing::TestParamInfo<named_pose_case>& info) { return std::string(info.param.name); });

struct offset_case {
    const char* name;
    double axis[3];
    double degrees;
};

class KalmanConvergence : public ::testing::TestWithParam<offset_case> {};

// The filter is thrown off by a large turn of its state; the gravity and
// field directions bring it back.
TEST_P(KalmanConvergence, ReturnsFromAWrongState) {
    const offset_case& c = GetParam();
    const sim::pose truth = sim::pose_degrees(40, -25, 15);
    kalman_unit_driver driver;
    driver.hold(truth, 1.0);
    const double n = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
    const double angle = c.degrees / sim::DEGREES_PER_RADIAN / n;
    const kalman::quaternion wrong =
        kalman::multiply(driver.unit->filter.orientation,
                         kalman::rotation_quaternion({c.axis[0] * angle, c.axis[1] * angle, c.axis[2] * angle}));
    kalman::start_filter(driver.unit->filter, wrong, kalman::filter_tuning{});
    driver.hold(truth, 60.0);
    EXPECT_LT(driver.error_deg(truth), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, KalmanConvergence,
    ::testing::Values(offset_case{"roll_45", {1, 0, 0}, 45}, offset_case{"pitch_90", {0, 1, 0}, 90},
                      offset_case{"yaw_135", {0, 0, 1}, 135}, offset_case{"skew_170", {1, 1, 1}, 170}),
    [](const ::testing::TestParamInfo<offset_case>& info) { return std::string(info.param.name); });

struct stray_case {
    const char* name;
    double azimuth, elevation, roll;  // degrees, the stray record's pose
};

class KalmanStrayStart : public ::testing::TestWithParam<stray_case> {};

// One stray record first (noise on the line that happens to look like a unit
// at rest, or the line's first bytes), then the unit at rest: the filter
// does not start from the stray record's directions, and no answer claims
// more certainty than it has.
TEST_P(KalmanStrayStart, StartsFromTheUnitNotTheStrayRecord) {
    const stray_case& c = GetParam();
    const sim::pose truth = sim::pose_degrees(40, -25, 15);
    kalman_unit_driver driver;
    driver.feed(sim::pose_degrees(c.azimuth, c.elevation, c.roll));
    for (int i = 0; i < 3 * 160; ++i) {
        driver.feed(truth);
        if (driver.answered) {
            ASSERT_LT(driver.error_deg(truth), 3.0 * driver.last.uncertainty * sim::DEGREES_PER_RADIAN + 0.5)
                << "record " << i;
        }
    }
    EXPECT_LT(driver.error_deg(truth), 0.5);
    // It started again once, from the unit's first record.
    EXPECT_EQ(driver.unit->restarts, 1);
}

INSTANTIATE_TEST_SUITE_P(Strays, KalmanStrayStart,
                         ::testing::Values(stray_case{"upside_down", -140, 10, 170},
                                           stray_case{"heading_reversed", -140, -25, 15},
                                           stray_case{"tipped", 40, 60, -50}),
                         [](const ::testing::TestParamInfo<stray_case>& info) { return std::string(info.param.name); });

// A settled filter whose heading is knocked round (by noise on the line, say)
// while it stays as sure of itself as before: it starts again from the
// samples' own directions within seconds instead of turning back through its
// gyro biases, which keep what they had learned.
TEST(KalmanConvergence, HeadingTurnedRoundStartsAgainAndKeepsTheBiases) {
    const sim::pose truth = sim::pose_degrees(40, -25, 15);
    kalman_unit_driver driver;
    driver.hold(truth, 30.0);
    kalman::filter_state& f = driver.unit->filter;
    f.orientation = kalman::multiply(kalman::rotation_quaternion({0, 0, M_PI}), f.orientation);
    driver.hold(truth, 3.0);
    EXPECT_LT(driver.error_deg(truth), 1.0);
    EXPECT_LT(std::fabs(driver.last.bias_y), 0.01);
    EXPECT_LT(std::fabs(driver.last.bias_z), 0.01);
}

// Both gyros' zero levels sit 20 mV off the calibration and wander by 5 mV
// more over five minutes (more than the simulator's typical drift) while the
// unit pans back and forth; the estimates follow and the orientation stays.
TEST(KalmanBias, TracksAWanderingBias) {
    kalman_unit_driver driver;
    const double scale_z = driver.calibration.gyro_scale[0];  // channel 6, about z
    const double scale_y = driver.calibration.gyro_scale[1];
    double worst_error = 0;
    double worst_bias_z = 0;
    double worst_bias_y = 0;
    const int records = 160 * 600;
    double azimuth = 0;
    for (int i = 0; i < records; ++i) {
        const double t = i / 160.0;
        const double offset = 0.02 + 0.005 * std::sin(2 * M_PI * t / 300.0);
        const double rate = 0.5 * std::sin(2 * M_PI * t / 8.0);
        azimuth += rate / 160.0;
        const sim::pose truth{azimuth, 0.2, -0.1};
        driver.feed(truth, sim::body_rates_from_euler_rates(truth, {rate, 0, 0}), offset);
        if (t > 60) {
            worst_error = std::fmax(worst_error, driver.error_deg(truth));
            worst_bias_z = std::fmax(worst_bias_z, std::fabs(driver.last.bias_z - offset * scale_z));
            worst_bias_y = std::fmax(worst_bias_y, std::fabs(driver.last.bias_y - offset * scale_y));
        }
    }
    EXPECT_LT(worst_error, 1.0);
    EXPECT_LT(worst_bias_z, 0.01);
    EXPECT_LT(worst_bias_y, 0.01);
}

// A magnet brought next to the unit for ten seconds: the field jumps by a
// third of its strength. The heading holds within a few degrees.
TEST(KalmanMagnet, FieldJumpBarelyMovesTheHeading) {
    kalman_unit_driver driver;
    const sim::pose truth = sim::pose_degrees(-30, 10, 5);
    driver.hold(truth, 3.0);
    const sim::vector3 magnet = {0.0, 0.33, 0.0};
    double worst = 0;
    for (int i = 0; i < 1600; ++i) {
        driver.feed(truth, {}, 0, magnet);
        worst = std::fmax(worst, driver.heading_error_deg(truth));
    }
    driver.hold(truth, 3.0);
    EXPECT_LT(worst, 3.0);
    EXPECT_LT(driver.error_deg(truth), 0.5);
}

// The flags say which updates were applied: none for an acceleration far
// from 1 g or a field far from the reference, both for a clean sample.
TEST(KalmanFlags, UsedOnlyWhenApplied) {
    const sim::pose truth = sim::pose_degrees(20, 10, -5);
    kalman_unit_driver driver;
    driver.hold(truth, 2.0);
    const sim::sensor_vectors v = sim::sensor_vectors_at(driver.field, truth);
    tavrix::sensor_sample good{};
    for (int i = 0; i < 3; ++i) {
        good.accel[i] = v.gravity[i];
        good.mag[i] = v.magnetic[i];
    }
    good.dt = 1.0 / 160.0;
    estimate e{};
    ASSERT_TRUE(kalman::process_sample(*driver.unit, good, e));
    EXPECT_EQ(e.flags & (kalman::GRAVITY_USED | kalman::MAG_USED), kalman::GRAVITY_USED | kalman::MAG_USED);

    tavrix::sensor_sample shaken = good;
    for (double& a : shaken.accel) a *= 3.0;
    ASSERT_TRUE(kalman::process_sample(*driver.unit, shaken, e));
    EXPECT_FALSE(e.flags & kalman::GRAVITY_USED);

    driver.hold(truth, 2.0);
    tavrix::sensor_sample magnet = good;
    for (double& m : magnet.mag) m *= 2.0;
    ASSERT_TRUE(kalman::process_sample(*driver.unit, magnet, e));
    EXPECT_FALSE(e.flags & kalman::MAG_USED);
    EXPECT_TRUE(e.flags & kalman::GRAVITY_USED);
}

struct bad_sample_case {
    const char* name;
    int field;  // 0 accel, 1 mag, 2 rate, 3 everything
    double value;
};

class KalmanBadSamples : public ::testing::TestWithParam<bad_sample_case> {};

// Samples that are not numbers for two seconds: no number in the state goes
// bad, the uncertainty says what is lost, and good samples bring it back.
TEST_P(KalmanBadSamples, RecoversWhenGoodDataReturn) {
    const bad_sample_case& c = GetParam();
    const sim::pose truth = sim::pose_degrees(70, -20, 30);
    kalman_unit_driver driver;
    driver.hold(truth, 2.0);
    const double settled_uncertainty = driver.last.uncertainty;

    tavrix::sensor_sample good{};
    const sim::sensor_vectors v = sim::sensor_vectors_at(driver.field, truth);
    for (int i = 0; i < 3; ++i) {
        good.accel[i] = v.gravity[i];
        good.mag[i] = v.magnetic[i];
    }
    good.dt = 1.0 / 160.0;
    tavrix::sensor_sample bad = good;
    if (c.field == 0 || c.field == 3) bad.accel[1] = c.value;
    if (c.field == 1 || c.field == 3) bad.mag[2] = c.value;
    if (c.field == 2 || c.field == 3) bad.rate_z = c.value;

    estimate e{};
    double widest = 0;
    for (int i = 0; i < 320; ++i) {
        ASSERT_TRUE(kalman::process_sample(*driver.unit, bad, e));
        EXPECT_TRUE(e.flags & kalman::INPUT_BAD);
        ASSERT_TRUE(std::isfinite(e.azimuth) && std::isfinite(e.elevation) && std::isfinite(e.roll));
        widest = std::fmax(widest, e.uncertainty);
    }
    EXPECT_TRUE(kalman::is_sound(driver.unit->filter));
    EXPECT_GT(widest, settled_uncertainty);
    for (int i = 0; i < 320; ++i) {
        ASSERT_TRUE(kalman::process_sample(*driver.unit, good, e));
    }
    driver.last = e;
    EXPECT_FALSE(e.flags & kalman::INPUT_BAD);
    EXPECT_LT(driver.error_deg(truth), 0.5);
    EXPECT_LT(e.uncertainty, 2 * settled_uncertainty);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, KalmanBadSamples,
    ::testing::Values(bad_sample_case{"accel_nan", 0, DOUBLE_NAN}, bad_sample_case{"mag_inf", 1, DOUBLE_INF},
                      bad_sample_case{"rate_nan", 2, DOUBLE_NAN}, bad_sample_case{"rate_inf", 2, -DOUBLE_INF},
                      bad_sample_case{"all_nan", 3, DOUBLE_NAN}, bad_sample_case{"accel_huge", 0, 1e300}),
    [](const ::testing::TestParamInfo<bad_sample_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrix::test
