// opentrack datagrams and poses referred to a zero pose.
#include "outputs/opentrack_output.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrix::tool {
namespace {

// Builds a double from eight bytes stored least significant first. The loop starts at byte 7 and
// shifts each earlier byte in below it, so at[0] ends up as the lowest byte whatever the host's
// own byte order.
double read_le_double(const std::uint8_t* at) {
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) {
        bits = (bits << 8) | at[b];
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each case flips the signs named in its list. In every datagram the first three doubles stay 0,
// and the last three carry yaw, pitch and roll in that order.
TEST(OpentrackDatagram, SixLittleEndianDoublesWithChosenSignsFlipped) {
    struct sign_case {
        const char* invert;
        double yaw, pitch, roll;
    };
    const sign_case cases[] = {
        {nullptr, 12.5, -3.25, 170},
        {"yaw", -12.5, -3.25, 170},
        {"pitch,roll", 12.5, 3.25, -170},
        {"yaw,pitch,roll", -12.5, 3.25, -170},
    };
    for (const sign_case& c : cases) {
        opentrack_signs signs;
        // The nullptr case skips parsing, so it shows the default signs leave every angle as
        // given.
        ASSERT_TRUE(c.invert == nullptr || parse_inversions(c.invert, signs));
        const auto d = opentrack_datagram({12.5, -3.25, 170}, signs);
        const double expected[6] = {0, 0, 0, c.yaw, c.pitch, c.roll};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(read_le_double(d.data() + 8 * i), expected[i]) << (c.invert ? c.invert : "none") << " " << i;
        }
    }
    opentrack_signs signs;
    // An unknown name anywhere in the list, or an empty list, makes the whole parse fail.
    EXPECT_FALSE(parse_inversions("yaw,x", signs));
    EXPECT_FALSE(parse_inversions("", signs));
}

TEST(ResultPose, ZeroHereGivesTheIdentityAndTurnsFromThere) {
    const pose_degrees poses[] = {{0, 0, 0}, {30, 10, -5}, {-170, 60, 120}, {90, -80, 45}};
    for (const pose_degrees& p : poses) {
        // Each pose must survive the trip through its matrix and back, including the steep
        // elevations of 60 and -80.
        const pose_degrees back = pose_of(matrix_of(p));
        EXPECT_NEAR(back.azimuth, p.azimuth, 1e-9);
        EXPECT_NEAR(back.elevation, p.elevation, 1e-9);
        EXPECT_NEAR(back.roll, p.roll, 1e-9);
        // A pose taken as its own zero comes out as the identity.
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
