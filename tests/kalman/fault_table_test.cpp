// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The Kalman estimator over one clean simulated recording with the faults a
// live line and the unit's surroundings bring laid over it: never a value
// that is not a number, back on the truth soon after the fault, and a
// calibration that cannot work refused at the calibration call.
#include <gtest/gtest.h>

#include <string>

#include "support/kalman_fault_scenarios.hpp"

namespace tavrix::test {
namespace {

class KalmanLineFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(KalmanLineFault, RecoversAndStaysFinite) {
    const fault_case& c = GetParam();
    for (std::uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fault_run_settings settings;
        settings.seed = seed;
        if (c.fault == line_fault::random_records) {
            // Noise on the line once the filter has long settled (its
            // covariance small, its biases learned): what broke it for good.
            settings.seconds = 140.0;
            settings.fault_at = 100.0;
        }
        if (c.fault == line_fault::riding_magnet) {
            // Twenty seconds of the magnet and twenty after it.
            settings.seconds = 82.0;
        }
        const fault_outcome out = run_line_fault(c.fault, settings);
        if (c.fault == line_fault::nan_mag_offset || c.fault == line_fault::nan_accel_offset) {
            EXPECT_TRUE(out.calibration_refused);
            continue;
        }
        ASSERT_FALSE(out.calibration_refused);
        EXPECT_GT(out.results, 9000);
        EXPECT_EQ(out.non_finite_results, 0);
        // The reported uncertainty covers the error, the fault's time included.
        EXPECT_GT(out.sigma_share[2], 0.85);
        EXPECT_LT(out.worst_after_20s, 3.0) << "fault over at " << out.fault_end_s << " s";
        if (c.fault == line_fault::strong_field_start) {
            // A magnet at switch-on costs nothing once ten seconds have passed.
            EXPECT_LT(out.worst_after_10s, 3.0);
        }
        if (c.fault == line_fault::riding_magnet) {
            // Learned within a few seconds of turning, the offset comes off
            // and the heading holds while the magnet rides along.
            EXPECT_LT(out.worst_late_in_fault, 3.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, KalmanLineFault, ::testing::ValuesIn(all_line_faults()),
                         [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrix::test
