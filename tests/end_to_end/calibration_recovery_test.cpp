// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A calibration record full of NaN poisons every value the unit computes;
// the next good record must bring the unit back to the correct pose.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "sim/simulator.hpp"
#include "support/simulated_host.hpp"

namespace tavrix::test {
namespace {

sim::cal_bytes nan_record() {
    sim::cal_bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // 0x7FC00000, a quiet NaN, little-endian.
        bytes[i + 2] = 0xC0;
        bytes[i + 3] = 0x7F;
    }
    return bytes;
}

struct recovery_case {
    bool running_before;  // a good calibration ran before the NaN one
    int nan_records;      // records handled under the NaN calibration
    bool moving;          // the unit turns while it is under the NaN calibration
};

void PrintTo(const recovery_case& c, std::ostream* os) {
    *os << (c.running_before ? "running, then " : "") << c.nan_records << " records under NaN"
        << (c.moving ? " while turning" : "");
}

constexpr recovery_case CASES[] = {
    {false, 0, false}, {false, 30, false}, {false, 200, false}, {true, 200, false}, {true, 300, true},
};

class CalibrationRecovery : public ::testing::TestWithParam<recovery_case> {};

TEST_P(CalibrationRecovery, GoodRecordAfterNanRecordGivesTheCorrectPose) {
    const recovery_case& c = GetParam();
    const sim::pose pose = sim::pose_degrees(-60, 20, 35);
    const std::uint8_t flags = FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_FLOAT_OUTPUT | FLAG_NO_HOLD;
    const result_form form{TAVRIX_OUTPUT_MATRIX, true};
    simulated_host host;
    if (c.running_before) {
        start_at(host, pose, flags, form.output_mode);
    }

    EXPECT_EQ(load_calibration(host, nan_record()), 0);  // the marker is NaN too
    const double rate = 1.0;                             // rad/s about the vertical
    sim::pose at = pose;
    for (int i = 0; i < c.nan_records; ++i) {
        if (c.moving) {
            at.azimuth += rate / sim::SAMPLE_RATE_HZ;
        }
        feed_pose(host, at, c.moving ? sim::body_rates_from_euler_rates(at, {rate, 0, 0}) : sim::body_rates{});
    }

    const host_result first = start_at(host, at, flags, form.output_mode);
    const sim::matrix3 expected = sim::pose_matrix(at);
    EXPECT_LT(sim::angle_between(expected, result_orientation(first, form)) * sim::DEGREES_PER_RADIAN, 0.05);
    host_result later = first;
    for (int i = 0; i < 320; ++i) {
        later = feed_pose(host, at).value_or(host_result{});
    }
    EXPECT_LT(sim::angle_between(expected, result_orientation(later, form)) * sim::DEGREES_PER_RADIAN, 0.05);
}

INSTANTIATE_TEST_SUITE_P(NanThenGood, CalibrationRecovery, ::testing::ValuesIn(CASES));

}  // namespace
}  // namespace tavrix::test
