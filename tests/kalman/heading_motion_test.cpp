// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What the magnetometer's update may take for a turn of heading. Its reading
// is carried over its lag with the orientations the filter held then: a
// gravity correction in between mends where the filter thinks the unit
// stands, not how it moved, so a unit at rest whose filter is tilted wrongly
// keeps its heading while gravity levels it. And a field back on the place's
// for a moment after seconds off it is a crossing, not the place's field.
#include <gtest/gtest.h>

#include <cmath>

#include "kalman/estimator.hpp"

namespace tavrix::test {
namespace {

using namespace kalman;

constexpr double DIP = 1.2;  // rad, a field well below the horizontal, as at the trials' place
constexpr double STRENGTH = 44.0;

struct tilt_case {
    const char* name;
    vector3 axis;  // field axes, the filter's wrong tilt
    int lag;       // records
};

// A level unit at rest, the field's horizontal part `heading` (rad) from
// sensor x, of `scale` times the place's strength.
sensor_sample at_rest(double heading = 0.0, double scale = 1.0) {
    sensor_sample s{};
    s.accel[2] = 1.0;
    s.mag[0] = scale * STRENGTH * std::cos(DIP) * std::cos(heading);
    s.mag[1] = scale * STRENGTH * std::cos(DIP) * std::sin(heading);
    s.mag[2] = -scale * STRENGTH * std::sin(DIP);
    s.dt = 1.0 / 160.0;
    return s;
}

class KalmanLaggedHistory : public ::testing::TestWithParam<tilt_case> {};

TEST_P(KalmanLaggedHistory, AGravityCorrectionIsNoHeadingMotion) {
    const tilt_case& c = GetParam();
    estimator_unit unit{};
    ASSERT_TRUE(configure(unit, {c.lag}));
    const sensor_sample sample = at_rest();
    estimate out{};
    for (int i = 0; i < 320; ++i) {
        ASSERT_TRUE(process_sample(unit, sample, out));
    }
    ASSERT_NEAR(out.azimuth, 0.0, 1e-6);
    // The filter has held a wrong tilt for the whole lag, with the doubt to
    // let gravity mend it quickly.
    const double tilt = 0.1;
    const quaternion wrong = multiply(rotation_quaternion(tilt * c.axis), unit.filter.orientation);
    unit.filter.orientation = wrong;
    for (int i = 0; i < unit.history.count; ++i) {
        unit.history.past[i] = wrong;
    }
    widen_attitude(unit.filter, tilt * tilt, filter_tuning{});

    double worst_heading = 0.0;
    for (int i = 0; i < 80; ++i) {
        ASSERT_TRUE(process_sample(unit, sample, out));
        worst_heading = std::fmax(worst_heading, std::fabs(out.azimuth));
    }
    // The field alone cannot tell a tilt about field x from a turn of heading,
    // so the update shares it out for a moment; read as motion, the gravity
    // corrections would turn the heading by more than half the tilt.
    EXPECT_LT(worst_heading, 0.4 * tilt) << "rad";
    EXPECT_LT(angle_between(out.orientation, {1.0, 0.0, 0.0, 0.0}), 0.25 * tilt);
}

// Tilts about field x turn the dipping field's horizontal part. Lag 0
// compares this record's gravity-corrected orientation with the one
// propagated before it.
INSTANTIATE_TEST_SUITE_P(Tilts, KalmanLaggedHistory,
                         ::testing::Values(tilt_case{"about_field_x_lag_2", {1.0, 0.0, 0.0}, 2},
                                           tilt_case{"about_field_x_lag_0", {1.0, 0.0, 0.0}, 0},
                                           tilt_case{"skew_lag_4", {0.6, 0.8, 0.0}, MAX_MAG_LAG}),
                         [](const ::testing::TestParamInfo<tilt_case>& info) { return std::string(info.param.name); });

struct return_case {
    const char* name;
    int records;              // of a field with the place's strength and dip but turned heading
    bool started_in_stretch;  // the filter started again from a sample of the stretch
    bool heading_follows;     // whether the filter's heading may follow it
};

class KalmanFieldReturn : public ::testing::TestWithParam<return_case> {};

// After seconds of a field off the place's (a magnet beside the unit), a
// reading that fits the place's strength and dip again but points far from
// the predicted heading is a crossing of the place's sphere until it has
// lasted: only a field that stays may turn the heading. A heading the filter
// took from one sample of the stretch (noise on the line) the field never
// confirmed: it cannot tell a crossing, and the field mends it at once.
TEST_P(KalmanFieldReturn, ACrossingAfterAStretchOffTurnsNoHeading) {
    const return_case& c = GetParam();
    estimator_unit unit{};
    estimate out{};
    for (int i = 0; i < 320; ++i) {
        ASSERT_TRUE(process_sample(unit, at_rest(), out));
    }
    if (c.started_in_stretch) {
        // As after a state that failed its checks: the next sample starts
        // the filter again, keeping the settled reference.
        unit.running = false;
    }
    // A magnet turns the field's heading as well as its strength.
    for (int i = 0; i < 240; ++i) {
        ASSERT_TRUE(process_sample(unit, at_rest(-0.5, 0.5), out));
    }
    const double before = out.azimuth;
    const double turned = 1.0;  // rad
    for (int i = 0; i < c.records; ++i) {
        ASSERT_TRUE(process_sample(unit, at_rest(turned), out));
    }
    const double moved = std::fabs(out.azimuth - before);
    if (c.heading_follows) {
        EXPECT_GT(moved, 0.02) << "rad";
    } else {
        EXPECT_LT(moved, 0.002) << "rad";
    }
}

INSTANTIATE_TEST_SUITE_P(Returns, KalmanFieldReturn,
                         ::testing::Values(return_case{"a_moment", 40, false, false},
                                           return_case{"a_field_that_stays", 480, false, true},
                                           return_case{"after_a_start_in_the_stretch", 40, true, true}),
                         [](const ::testing::TestParamInfo<return_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tavrix::test
