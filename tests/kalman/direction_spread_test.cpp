// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Noise spread along one direction (the field carried over the magnetometer's
// lag with an uncertain rate x) weakens a direction update along that
// direction only: an innovation along it pulls less and leaves more doubt,
// one across it pulls as if there were no spread.
#include <gtest/gtest.h>

#include "kalman/error_state.hpp"

namespace tavrix::test {
namespace {

using namespace kalman;

struct spread_case {
    const char* name;
    vector3 measured;  // against a prediction straight along z
    int axis;          // the attitude axis the innovation turns about
    bool weaker;       // whether the spread along y weakens the update
};

struct update_result {
    double pull;      // rad, how far the orientation turned
    double variance;  // the attitude variance left about `axis`
};

update_result update_once(const spread_case& c, const vector3& spread) {
    const filter_tuning tuning;
    filter_state f;
    start_filter(f, {1.0, 0.0, 0.0, 0.0}, tuning);
    const vector3 measured = (1.0 / norm(c.measured)) * c.measured;
    const direction_update u = update_direction(f, measured, {0.0, 0.0, 1.0}, 0.05, 0.0, spread);
    EXPECT_TRUE(u.applied);
    return {angle_between(f.orientation, {1.0, 0.0, 0.0, 0.0}), f.covariance[c.axis][c.axis]};
}

class KalmanDirectionSpread : public ::testing::TestWithParam<spread_case> {};

TEST_P(KalmanDirectionSpread, WeakensTheUpdateAlongTheSpreadOnly) {
    const spread_case& c = GetParam();
    const update_result plain = update_once(c, {0.0, 0.0, 0.0});
    const update_result spread = update_once(c, {0.0, 0.05, 0.0});
    ASSERT_GT(plain.pull, 0.0);
    if (c.weaker) {
        EXPECT_LT(spread.pull, 0.9 * plain.pull);
        EXPECT_GT(spread.variance, plain.variance);
    } else {
        EXPECT_NEAR(spread.pull, plain.pull, 1e-12);
        EXPECT_NEAR(spread.variance, plain.variance, 1e-15);
    }
}

// An innovation along sensor y is a turn about x; one along x a turn about y.
INSTANTIATE_TEST_SUITE_P(Innovations, KalmanDirectionSpread,
                         ::testing::Values(spread_case{"along_the_spread", {0.0, 0.02, 1.0}, 0, true},
                                           spread_case{"across_the_spread", {0.02, 0.0, 1.0}, 1, false}),
                         [](const ::testing::TestParamInfo<spread_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrix::test
