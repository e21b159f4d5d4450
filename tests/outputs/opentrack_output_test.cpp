// opentrack datagrams and poses referred to a zero pose.
#include "outputs/opentrack_output.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace tavrix::tool {
namespace {

// opentrack's UDP input reads the datagram straight into double[6]: x, y, z
// in cm, then yaw, pitch, roll in degrees.
std::array<double, 6> as_opentrack_reads(const std::array<std::uint8_t, OPENTRACK_DATAGRAM_BYTES>& datagram) {
    std::array<double, 6> values{};
    std::memcpy(values.data(), datagram.data(), sizeof values);
    return values;
}

// A head pose told by what the sensor axes do, for a unit worn x forward
// (out of the face), y to the left, z up, in the reference frame x north,
// y west, z up: the matrix's rows are the sensor axes.
struct head_motion {
    const char* name;
    pose_degrees pose;
    double nose_right;     // the x axis toward east (-y), degrees
    double nose_up;        // the x axis above the horizon, degrees
    double left_ear_down;  // the y axis below the horizon, degrees
};

TEST(OpentrackDatagram, TurnsTheWayOpentracksOwnTrackersDo) {
    // opentrack: +yaw looks right, +pitch looks up, +roll is left ear down.
    const head_motion motions[] = {
        {"look right", {-30, 0, 0}, 30, 0, 0},    {"look left", {45, 0, 0}, -45, 0, 0},
        {"look up", {0, -20, 0}, 0, 20, 0},       {"look down", {0, 25, 0}, 0, -25, 0},
        {"left ear down", {0, 0, -15}, 0, 0, 15}, {"right ear down", {0, 0, 10}, 0, 0, -10},
    };
    constexpr double RAD = 3.141592653589793 / 180;
    for (const head_motion& m : motions) {
        SCOPED_TRACE(m.name);
        // The pose is what the name says, seen through the sensor axes.
        const pose_matrix r = matrix_of(m.pose);
        EXPECT_NEAR(std::asin(-r.m[1]) / RAD, m.nose_right, 1e-9);
        EXPECT_NEAR(std::asin(r.m[2]) / RAD, m.nose_up, 1e-9);
        EXPECT_NEAR(std::asin(-r.m[5]) / RAD, m.left_ear_down, 1e-9);
        const auto got = as_opentrack_reads(opentrack_datagram(m.pose, {}));
        EXPECT_EQ(got[0], 0.0);
        EXPECT_EQ(got[1], 0.0);
        EXPECT_EQ(got[2], 0.0);
        EXPECT_NEAR(got[3], m.nose_right, 1e-12);
        EXPECT_NEAR(got[4], m.nose_up, 1e-12);
        EXPECT_NEAR(got[5], m.left_ear_down, 1e-12);
    }
}

TEST(OpentrackDatagram, InvertFlipsTheChosenAxesFromTheDefault) {
    struct sign_case {
        const char* invert;
        double yaw, pitch, roll;
    };
    const sign_case cases[] = {
        {"yaw", 12.5, 3.25, -170},
        {"pitch,roll", -12.5, -3.25, 170},
        {"yaw,pitch,roll", 12.5, -3.25, 170},
    };
    for (const sign_case& c : cases) {
        opentrack_signs signs;
        ASSERT_TRUE(parse_inversions(c.invert, signs));
        const auto got = as_opentrack_reads(opentrack_datagram({12.5, -3.25, 170}, signs));
        EXPECT_EQ(got[3], c.yaw) << c.invert;
        EXPECT_EQ(got[4], c.pitch) << c.invert;
        EXPECT_EQ(got[5], c.roll) << c.invert;
    }
    opentrack_signs signs;
    EXPECT_FALSE(parse_inversions("yaw,x", signs));
    EXPECT_FALSE(parse_inversions("", signs));
}

TEST(ResultPose, ZeroHereGivesTheIdentityAndTurnsFromThere) {
    const pose_degrees poses[] = {{0, 0, 0}, {30, 10, -5}, {-170, 60, 120}, {90, -80, 45}};
    for (const pose_degrees& p : poses) {
        const pose_degrees back = pose_of(matrix_of(p));
        EXPECT_NEAR(back.azimuth, p.azimuth, 1e-9);
        EXPECT_NEAR(back.elevation, p.elevation, 1e-9);
        EXPECT_NEAR(back.roll, p.roll, 1e-9);
        const pose_degrees zero = relative_to(p, p);
        EXPECT_NEAR(zero.azimuth, 0, 1e-9);
        EXPECT_NEAR(zero.elevation, 0, 1e-9);
        EXPECT_NEAR(zero.roll, 0, 1e-9);
    }
    // Level: a turn in azimuth after the zero is that turn.
    const pose_degrees turned = relative_to({50, 0, 0}, {20, 0, 0});
    EXPECT_NEAR(turned.azimuth, 30, 1e-9);
    EXPECT_NEAR(turned.elevation, 0, 1e-9);
    EXPECT_NEAR(turned.roll, 0, 1e-9);
}

}  // namespace
}  // namespace tavrix::tool
