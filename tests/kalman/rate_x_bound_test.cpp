// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The unmeasured rate about x is held within what the measured turn about y
// and z makes likely: an update that pulls it far beyond stays within the
// bound, which widens with a fast turn, narrows again as the turn stops, and
// is lifted while the gyros give nothing.
#include <gtest/gtest.h>

#include "kalman/error_state.hpp"

namespace tavrix::test {
namespace {

using namespace kalman;

struct bound_case {
    const char* name;
    double rate_y;          // rad/s, measured for a second
    double still_seconds;   // then measured still this long
    bool blind;             // then one step without rates
    double expected_limit;  // rad/s
};

class KalmanRateXBound : public ::testing::TestWithParam<bound_case> {};

TEST_P(KalmanRateXBound, HoldsRateXWithinTheMeasuredTurn) {
    const bound_case& c = GetParam();
    const filter_tuning tuning;
    filter_state f;
    start_filter(f, {1.0, 0.0, 0.0, 0.0}, tuning);
    const double dt = 1.0 / 160.0;
    for (int i = 0; i < 160; ++i) {
        propagate(f, c.rate_y, 0.0, dt, tuning);
    }
    for (int i = 0; i < int(c.still_seconds * 160.0); ++i) {
        propagate(f, 0.0, 0.0, dt, tuning);
    }
    if (c.blind) {
        propagate_blind(f, dt, tuning);
    }
    // An update (a noisy direction in a fast turn, say) that asks for far more.
    f.rate_x = -1000.0;
    bound_state(f, tuning);
    EXPECT_NEAR(f.rate_x, -c.expected_limit, 1e-9);
}

// The floor 5 rad/s plus twice the turn's recent peak, which falls at
// 20 rad/s^2; the unit's own limit 30 rad/s above everything.
INSTANTIATE_TEST_SUITE_P(Turns, KalmanRateXBound,
                         ::testing::Values(bound_case{"held_still", 0.0, 0.0, false, 5.0},
                                           bound_case{"turning", 4.0, 0.0, false, 13.0},
                                           bound_case{"fast_turn", 20.0, 0.0, false, 30.0},
                                           bound_case{"turn_stopped", 4.0, 1.0, false, 5.0},
                                           bound_case{"no_rates", 0.0, 0.0, true, 30.0}),
                         [](const ::testing::TestParamInfo<bound_case>& info) { return info.param.name; });

}  // namespace
}  // namespace tavrix::test
