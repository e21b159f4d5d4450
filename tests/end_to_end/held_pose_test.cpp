// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A unit held still at a pose reports that pose in every output form.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <tuple>

#include "sim/simulator.hpp"
#include "support/simulated_host.hpp"

namespace tavrix::test {
namespace {

// Degrees; within +-70 of elevation so that the angles themselves are
// well defined, plus two steep poses checked as matrices.
struct pose_case {
    double azimuth, elevation, roll;
};

void PrintTo(const pose_case& p, std::ostream* os) {
    *os << "(" << p.azimuth << ", " << p.elevation << ", " << p.roll << ")";
}

constexpr pose_case POSES[] = {
    {0, 0, 0},      {30, 10, -5},   {-150, 45, 120}, {170, -60, -170},
    {-90, -30, 60}, {179, 5, -179}, {90, 85, 0},     {-45, -88, 30},
};

constexpr result_form FORMS[] = {
    {TAVRIX_OUTPUT_ANGLES, false}, {TAVRIX_OUTPUT_ANGLES, true},      {TAVRIX_OUTPUT_MATRIX, false},
    {TAVRIX_OUTPUT_MATRIX, true},  {TAVRIX_OUTPUT_QUATERNION, false}, {TAVRIX_OUTPUT_QUATERNION, true},
};

// The channels carry 14 bits over about +-1 V of field: a few hundredths of
// a degree. The fixed-point forms add less than 0.006 degrees.
constexpr double QUANTISATION_DEG = 0.05;

class HeldPose : public ::testing::TestWithParam<std::tuple<pose_case, result_form>> {};

TEST_P(HeldPose, ReportsThePoseFromTheFirstResultOn) {
    const auto [p, form] = GetParam();
    const sim::pose truth = sim::pose_degrees(p.azimuth, p.elevation, p.roll);
    const sim::matrix3 expected = sim::pose_matrix(truth);
    const std::uint8_t flags = static_cast<std::uint8_t>(FLAG_GYRO_X | FLAG_GYRO_Y | FLAG_NO_HOLD |
                                                         (form.float_output ? FLAG_FLOAT_OUTPUT : 0));
    for (int format : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        simulated_host host;
        host.format = format;
        host_result result = start_at(host, truth, flags, form.output_mode);
        for (int i = 0; i < 320; ++i) {
            if (i % 80 == 0) {
                const double err = sim::angle_between(expected, result_orientation(result, form));
                EXPECT_LT(err * sim::DEGREES_PER_RADIAN, QUANTISATION_DEG) << "after " << i << " more records";
            }
            result = feed_pose(host, truth).value_or(host_result{});
        }
        if (form.output_mode == TAVRIX_OUTPUT_ANGLES && std::fabs(p.elevation) <= 70) {
            const sim::pose reported = result_angles(result, form.float_output);
            EXPECT_NEAR(sim::wrap_angle(reported.azimuth - truth.azimuth) * sim::DEGREES_PER_RADIAN, 0,
                        QUANTISATION_DEG);
            EXPECT_NEAR((reported.elevation - truth.elevation) * sim::DEGREES_PER_RADIAN, 0, QUANTISATION_DEG);
            EXPECT_NEAR(sim::wrap_angle(reported.roll - truth.roll) * sim::DEGREES_PER_RADIAN, 0, QUANTISATION_DEG);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PosesAndForms, HeldPose,
                         ::testing::Combine(::testing::ValuesIn(POSES), ::testing::ValuesIn(FORMS)));

}  // namespace
}  // namespace tavrix::test
