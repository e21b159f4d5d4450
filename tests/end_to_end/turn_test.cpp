// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A turn about the vertical, felt by the gyros and the magnetometers, moves
// the reported azimuth by the turn, and the output settles once the unit
// stops; with FLAG_ZERO_AT_START the report is the turn itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "sim/simulator.hpp"
#include "support/simulated_host.hpp"

namespace tavrix::test {
namespace {

// Turns the unit about the vertical by `turn_deg` at a steady rate of
// `rate_deg_s` (a magnitude), then
// holds it; answers the angles reported during the hold.
std::vector<sim::pose> turn_then_hold(simulated_host& host, const sim::pose& start, double turn_deg, double rate_deg_s,
                                      double hold_s) {
    const double rate = std::copysign(rate_deg_s, turn_deg) / sim::DEGREES_PER_RADIAN;
    const auto turn_records = static_cast<int>(std::lround(std::fabs(turn_deg) / rate_deg_s * sim::SAMPLE_RATE_HZ));
    sim::pose at = start;
    for (int i = 1; i <= turn_records; ++i) {
        at.azimuth = start.azimuth + rate * (double(i) / sim::SAMPLE_RATE_HZ);
        feed_pose(host, at, sim::body_rates_from_euler_rates(at, {rate, 0, 0}));
    }
    std::vector<sim::pose> held;
    for (int i = 0; i < static_cast<int>(hold_s * sim::SAMPLE_RATE_HZ); ++i) {
        held.push_back(result_angles(feed_pose(host, at).value_or(host_result{}), true));
    }
    return held;
}

// Still, the smoothing gain follows the cube of the remaining change, so
// the last hundredths of a degree are taken in slowly.
constexpr double SETTLED_DEG = 0.1;

double degrees_apart(double a, double b) { return std::fabs(sim::wrap_angle(a - b)) * sim::DEGREES_PER_RADIAN; }

// The largest change of any angle over the last second of a hold.
double last_second_spread(const std::vector<sim::pose>& held) {
    double spread = 0;
    const sim::pose& last = held.back();
    for (std::size_t i = held.size() - std::size_t(sim::SAMPLE_RATE_HZ); i < held.size(); ++i) {
        spread = std::max({spread, degrees_apart(held[i].azimuth, last.azimuth),
                           degrees_apart(held[i].elevation, last.elevation), degrees_apart(held[i].roll, last.roll)});
    }
    return spread;
}

struct turn_case {
    std::uint8_t gyro_flags;
    double azimuth, elevation, roll;  // start, degrees
    double turn_deg, rate_deg_s;
};

void PrintTo(const turn_case& c, std::ostream* os) {
    *os << "gyro flags " << int(c.gyro_flags) << ", from (" << c.azimuth << ", " << c.elevation << ", " << c.roll
        << ") by " << c.turn_deg << " at " << c.rate_deg_s << " deg/s";
}

constexpr turn_case TURNS[] = {
    {FLAG_GYRO_X | FLAG_GYRO_Y, 100, 10, 5, 90, 45},
    {FLAG_GYRO_X | FLAG_GYRO_Y, 120, 0, 0, 120, 90},  // through +-180
    {FLAG_GYRO_X | FLAG_GYRO_Y, -20, -25, 15, -200, 120},
    {FLAG_GYRO_X, -30, 15, -10, -90, 45},
    {FLAG_GYRO_Y, -30, 15, -10, -90, 45},
    {0, 0, 5, 0, 60, 30},
};

class TurnAboutVertical : public ::testing::TestWithParam<turn_case> {};

TEST_P(TurnAboutVertical, AzimuthMovesByTheTurnAndSettles) {
    const turn_case& c = GetParam();
    const sim::pose start = sim::pose_degrees(c.azimuth, c.elevation, c.roll);
    simulated_host host;
    start_at(host, start, static_cast<std::uint8_t>(c.gyro_flags | FLAG_FLOAT_OUTPUT | FLAG_NO_HOLD),
             TAVRIX_OUTPUT_ANGLES);

    const std::vector<sim::pose> held = turn_then_hold(host, start, c.turn_deg, c.rate_deg_s, 3.0);
    const sim::pose& end = held.back();
    EXPECT_LT(degrees_apart(end.azimuth, start.azimuth + c.turn_deg / sim::DEGREES_PER_RADIAN), 1.0);
    EXPECT_LT(degrees_apart(end.elevation, start.elevation), 0.5);
    EXPECT_LT(degrees_apart(end.roll, start.roll), 0.5);
    EXPECT_LT(last_second_spread(held), SETTLED_DEG);
}

INSTANTIATE_TEST_SUITE_P(GyroConfigurations, TurnAboutVertical, ::testing::ValuesIn(TURNS));

TEST(ZeroAtStart, ReportsZeroAtStartAndThenTheTurn) {
    const sim::pose start = sim::pose_degrees(40, 15, -10);
    simulated_host host;
    host.cal = sim::default_calibration(host.format);
    // The configuration a calibration record brings: both gyros, zero at
    // start, floats, no hold; angles.
    load_calibration(host, sim::encode_calibration(host.cal));
    std::optional<host_result> first;
    while (!first) {
        first = feed_pose(host, start);
    }
    const sim::pose at_start = result_angles(*first, true);
    EXPECT_EQ(at_start.azimuth, 0.0);
    EXPECT_EQ(at_start.elevation, 0.0);
    EXPECT_EQ(at_start.roll, 0.0);

    const std::vector<sim::pose> held = turn_then_hold(host, start, 60, 45, 3.0);
    EXPECT_LT(degrees_apart(held.back().azimuth, 60 / sim::DEGREES_PER_RADIAN), 1.0);
    EXPECT_LT(degrees_apart(held.back().elevation, 0), 0.5);
    EXPECT_LT(degrees_apart(held.back().roll, 0), 0.5);
    EXPECT_LT(last_second_spread(held), SETTLED_DEG);
}

}  // namespace
}  // namespace tavrix::test
