// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "feedback/gyro_bias_feedback.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix {
namespace {

class GyroBias : public ::testing::Test {
protected:
    decoded_sample sample{};
    float sample_rate = 160.0f;
    mat3 abs_delta{};
    motion motion_class = motion::still;
    gyro_bias_state bias{};

    void track() { track_gyro_bias(sample, sample_rate, abs_delta, motion_class, bias); }
    void clear() {
        sample = decoded_sample{};
        bias = gyro_bias_state{};
    }

    // As the initialising pass primes it: every slot at the bias, totals 30
    // times the bias, slot 0 next.
    void prime(float x_level, float y_level) {
        for (int i = 0; i < BIAS_WINDOW_LENGTH; ++i) {
            bias.bias_window_x[i] = x_level;
            bias.bias_window_y[i] = y_level;
        }
        bias.bias_sum[0] = float(double(x_level) * 30);
        bias.bias_sum[1] = float(double(y_level) * 30);
        bias.gyro_bias = vec3{{x_level, y_level, 0.0f}};
        sample_rate = 160.0f;
        motion_class = motion::still;
        abs_delta = test::IDENTITY;
    }

    void gyro_channels(float x_volts, float y_volts) {
        sample.volts[CHANNEL_GYRO_X] = x_volts;
        sample.volts[CHANNEL_GYRO_Y] = y_volts;
    }

    // abs_delta of a small turn at `rate` rad/s about one sensor axis, as
    // seen at the unit's sample rate.
    void turn(int axis, double rate) {
        const float angle = float(rate / sample_rate);
        abs_delta = test::euler_matrix(axis == 2 ? angle : 0.0f, axis == 1 ? angle : 0.0f, axis == 0 ? angle : 0.0f);
    }
};

// The first pass starts every window entry at this sample's gyro channels,
// whatever the tracker held.
TEST_F(GyroBias, SeedingStartsEveryWindowAtThisSample) {
    bias.gyro_bias = vec3{{0.9f, 0.9f, 0.9f}};
    bias.bias_window_pos = 17;
    bias.bias_sum[2] = 5.0f;
    bias.bias_window_z[3] = 5.0f;
    gyro_channels(1.2345678f, -0.3f);
    seed_gyro_bias(sample, bias);

    EXPECT_TRUE(test::same_bits(vec3{{1.2345678f, -0.3f, 0.0f}}, bias.gyro_bias));
    for (int i = 0; i < BIAS_WINDOW_LENGTH; ++i) {
        ASSERT_EQ(bias.bias_window_x[i], 1.2345678f);
        ASSERT_EQ(bias.bias_window_y[i], -0.3f);
        ASSERT_EQ(bias.bias_window_z[i], 0.0f);
    }
    EXPECT_EQ(bias.bias_window_pos, 0);
    const float sums[3] = {float(double(1.2345678f) * 30), float(double(-0.3f) * 30), 0.0f};
    EXPECT_TRUE(test::same_floats(sums, bias.bias_sum, 3));
}

// A moving or settling unit, or one whose field orientation turns faster
// than 3 degrees per second, leaves the tracker as it was.
TEST_F(GyroBias, RejectedUpdatesChangeNothing) {
    constexpr double degrees_per_second = 3.1415926 / 180;
    const struct {
        const char* name;
        motion motion_class;
        int axis;
        double rate;
    } cases[] = {
        {"settling", motion::recently_moved, 0, 0.0},
        {"accel magnitude", motion::accel_magnitude, 0, 0.0},
        {"accel change", motion::accel_change, 0, 0.0},
        {"rate", motion::rate, 0, 0.0},
        {"4 deg/s about x", motion::still, 0, 4 * degrees_per_second},
        {"4 deg/s about y", motion::still, 1, -4 * degrees_per_second},
        {"4 deg/s about z", motion::still, 2, 4 * degrees_per_second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        prime(0.01f, -0.02f);
        bias.bias_window_pos = 7;
        gyro_channels(0.05f, 0.06f);
        motion_class = c.motion_class;
        turn(c.axis, c.rate);
        const auto before = test::bytes_of(bias);
        track();
        EXPECT_EQ(before, test::bytes_of(bias));
    }
}

// The turn test reads elements 1, 2 and 5 of abs_delta only; it scales with
// the sample rate.
TEST_F(GyroBias, TurnTestUsesTheUpperElementsAtTheSampleRate) {
    constexpr double degrees_per_second = 3.1415926 / 180;
    const struct {
        const char* name;
        float sample_rate;
        int axis;
        double rate;
        mat3 extra;  // added to abs_delta after the turn
        bool accepted;
    } cases[] = {
        {"2 deg/s about x", 160.0f, 0, 2 * degrees_per_second, {}, true},
        {"2 deg/s about z at 53 Hz", 53.333332f, 2, -2 * degrees_per_second, {}, true},
        {"lower elements do not count", 160.0f, 0, 0.0, mat3{{0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0}}, true},
        {"element 1 alone", 160.0f, 0, 0.0, mat3{{0, float(4 * degrees_per_second / 160), 0, 0, 0, 0, 0, 0, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        prime(0.01f, -0.02f);
        sample_rate = c.sample_rate;
        gyro_channels(0.011f, -0.021f);
        turn(c.axis, c.rate);
        for (int i = 0; i < 9; ++i) {
            abs_delta[i] = float(double(abs_delta[i]) + c.extra[i]);
        }
        track();
        EXPECT_EQ(c.accepted ? 1 : 0, bias.bias_window_pos);
    }
}

// The slot's old value leaves the total and the new one enters; the bias is
// the total multiplied by the float 1/30.
TEST_F(GyroBias, AcceptedUpdateReplacesOneSlot) {
    prime(0.0123f, -0.0456f);
    bias.bias_window_pos = 29;
    bias.bias_window_x[29] = 0.02f;
    bias.bias_window_y[29] = -0.03f;
    bias.bias_window_z[29] = 5.0f;
    bias.bias_sum[2] = 5.0f;
    bias.gyro_bias[2] = 5.0f;
    gyro_channels(0.0153f, -0.0389f);

    track();

    // Bits from a separate model: the sum formed in double and rounded once,
    // then multiplied by the float 1/30 (dividing by 30 would give 0x3c46f4d4).
    EXPECT_EQ(0x3eba8587u, test::float_bits(bias.bias_sum[0]));
    EXPECT_EQ(0xbfb03e43u, test::float_bits(bias.bias_sum[1]));
    EXPECT_EQ(0.0f, bias.bias_sum[2]);
    EXPECT_EQ(0x3c46f4d5u, test::float_bits(bias.gyro_bias[0]));
    EXPECT_EQ(0xbd3bfe26u, test::float_bits(bias.gyro_bias[1]));
    EXPECT_EQ(0.0f, bias.gyro_bias[2]);
    EXPECT_EQ(0.0153f, bias.bias_window_x[29]);
    EXPECT_EQ(-0.0389f, bias.bias_window_y[29]);
    EXPECT_EQ(0.0f, bias.bias_window_z[29]);
    EXPECT_EQ(0, bias.bias_window_pos);
}

TEST_F(GyroBias, ConstantChannelsKeepTheBias) {
    prime(0.0123f, -0.0456f);
    gyro_channels(0.0123f, -0.0456f);
    for (int i = 0; i < 45; ++i) {
        track();
        ASSERT_EQ((i + 1) % 30, bias.bias_window_pos);
        ASSERT_NEAR(0.0123, bias.gyro_bias[0], 1e-8);
        ASSERT_NEAR(-0.0456, bias.gyro_bias[1], 1e-8);
    }
}

// A step of the channel level moves the bias by a thirtieth of the step per
// accepted update, and after 30 updates the bias is the new level.
TEST_F(GyroBias, FollowsAStepOfTheChannelLevel) {
    prime(0.01f, 0.02f);
    gyro_channels(0.04f, 0.02f);
    for (int i = 1; i <= 30; ++i) {
        SCOPED_TRACE(i);
        track();
        ASSERT_NEAR(0.01 + i * 0.001, bias.gyro_bias[0], 3e-8);
        ASSERT_NEAR(0.02, bias.gyro_bias[1], 1e-8);
    }
    EXPECT_NEAR(0.04, bias.gyro_bias[0], 3e-8);
    EXPECT_EQ(0, bias.bias_window_pos);
}

}  // namespace
}  // namespace tavrix
