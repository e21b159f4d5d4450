// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filters/lowpass.hpp"
#include "output/smoothing.hpp"
#include "records/config_block.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix {
namespace {

using namespace test;

// The float of 3.1415926, which is one step below float(acos(-1)).
const float PI_FLOAT = float(3.1415926);  // 3.1415925
const float DEGREE = float(3.1415926 / 180);

// A blend that starts from no remembered angles.
void blend(float gain, vec3& angles, vec3& blend_angles) {
    // A value-initialised memo is passed, so every call computes its sines and cosines fresh.
    blend_euler_angles(gain, angles, blend_angles, output_trig_memo{});
}

// ---- mat3_angle_between ------------------------------------------------------

TEST(AngleBetween, DomainEdges) {
    // The float just above 1, used to push the half trace outside [-1, 1].
    const float over = 1.0000001f;
    // With B = diag(-over) the half trace is about -2.0000002, and with diag(over) about
    // 1.0000002. The one below -1 returns PI_FLOAT and the one above 1 returns 0, instead of the
    // arc cosine being taken outside its domain.
    const struct {
        const char* name;
        mat3 a, b;
        double expected;
    } cases[] = {
        {"same matrix", IDENTITY, IDENTITY, 0.0},
        {"half turn: x = -1 exactly", IDENTITY, mat3{{1, 0, 0, 0, -1, 0, 0, 0, -1}}, std::acos(-1.0)},
        {"x below -1", IDENTITY, mat3{{-over, 0, 0, 0, -over, 0, 0, 0, -over}}, double(PI_FLOAT)},
        {"x above 1", IDENTITY, mat3{{over, 0, 0, 0, over, 0, 0, 0, over}}, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, mat3_angle_between(c.a, c.b)) << c.name;
    }
    // This differs from PI_FLOAT, so the clamped case returns a different constant from what
    // rounding acos(-1) would give.
    EXPECT_EQ(3.1415927f, float(std::acos(-1.0)));
}

// P = A x B^T; x = (trace - 1) / 2 is rounded to a float before the arc cosine.
TEST(AngleBetween, ArcCosineOfTheRoundedHalfTrace) {
    const mat3 a = euler_matrix(0.3f, 0.2f, 0.1f);
    const mat3 b = euler_matrix(-0.2f, 0.1f, 0.4f);
    const mat3 p = product(a, transposed(b));
    // The trace is summed in double in the same grouping as the code under test.
    const double x = (((double(p[0]) + p[4]) + p[8]) - 1.0) * 0.5;
    // This check makes sure the chosen poses give a half trace whose float rounding changes the
    // arc cosine, so the next check can tell the two computations apart.
    ASSERT_NE(std::acos(x), std::acos(double(float(x))));
    EXPECT_EQ(std::acos(double(float(x))), mat3_angle_between(a, b));
}

// ---- filter_orient_change -----------------------------------------------------

// Its own 5 Hz stage at the unit's rate: y = (W (x + x1) - A y1) / B with
// W = 5 * 2pi / rate, A = w - 2 and B = W + 2. Bits from a separate model.
TEST(OrientChangeFilter, FiveHertzStageOnTheUnitsRate) {
    const struct {
        float rate;
        std::uint32_t filtered;
    } cases[] = {{160.0f, 0x3cab29da}, {53.333332f, 0x3cb67a62}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        smoothing_state out{};
        out.orient_change = 0.04f;
        // The 9.0 values in the higher history slots must come through unchanged; only slot 0 of
        // each history moves.
        out.change_filter = lowpass_history{{0.01f, 9.0f, 9.0f}, {0.02f, 9.0f, 9.0f}};

        // The result is both returned and stored in orient_change_filtered.
        EXPECT_EQ(c.filtered, float_bits(filter_orient_change(c.rate, false, out)));
        EXPECT_EQ(c.filtered, float_bits(out.orient_change_filtered));
        const lowpass_history expected_history{{0.04f, 9.0f, 9.0f}, {out.orient_change_filtered, 9.0f, 9.0f}};
        EXPECT_TRUE(same_floats(expected_history.prev_input, out.change_filter.prev_input, 3));
        EXPECT_TRUE(same_floats(expected_history.prev_output, out.change_filter.prev_output, 3));
    }
}

TEST(OrientChangeFilter, InitialisingPassPassesThroughAndSeeds) {
    smoothing_state out{};
    out.orient_change = 0.04f;
    // The 0.5 history must be overwritten, not blended in, on the initialising pass.
    out.change_filter = lowpass_history{{0.5f, 0, 0}, {0.5f, 0, 0}};
    // The initialising pass returns its input unfiltered and puts it in both history slots, so the
    // next pass starts as if settled on it.
    EXPECT_EQ(0.04f, filter_orient_change(160.0f, true, out));
    EXPECT_EQ(0.04f, out.change_filter.prev_input[0]);
    EXPECT_EQ(0.04f, out.change_filter.prev_output[0]);
}

// ---- smoothing_gain ------------------------------------------------------------

// d = ((c * c) * c) / 16 of the change c in degrees.
double gain_law(float x) {
    // Radians to degrees, then the cube divided by 16: 1 degree gives 0.0625, 2 degrees give 0.5,
    // and 3 degrees give 27 / 16, which clamps to 1.
    const double c = double(x) * 57.295780490442965;
    return ((c * c) * c) * 0.0625;
}

TEST(SmoothingGain, LawBoundsAndLevel) {
    // The float 0.02f caps the law when a gyro is fitted and the unit is still; 0.2f is the floor
    // when a gyro is fitted and it is not still.
    const double still_max = double(0.02f);
    const double moving_min = double(0.2f);
    const struct {
        const char* name;
        std::uint8_t flags;
        motion motion_class;
        std::uint8_t level;
        float x;
        double d;  // the clamped law value
    } cases[] = {
        {"no gyro, 1 degree", 0, motion::still, 10, DEGREE, gain_law(DEGREE)},
        {"no gyro, 2 degrees", 0, motion::still, 10, 2 * DEGREE, gain_law(2 * DEGREE)},
        {"no gyro, 3 degrees", 0, motion::still, 10, 3 * DEGREE, 1.0},
        {"no gyro, no change", 0, motion::still, 10, 0.0f, 0.0},
        {"no gyro, negative change", 0, motion::still, 10, -DEGREE, 0.0},
        {"no gyro, moving class ignored", FLAG_NO_HOLD, motion::rate, 10, DEGREE, gain_law(DEGREE)},
        {"no gyro, level 5", 0, motion::still, 5, DEGREE, gain_law(DEGREE)},
        {"level 0", BOTH_GYROS, motion::still, 0, 3 * DEGREE, 1.0},
        {"gyro still, capped", FLAG_GYRO_X, motion::still, 10, DEGREE, still_max},
        {"gyro still, small change", FLAG_GYRO_Y, motion::still, 10, 0.3f * DEGREE, gain_law(0.3f * DEGREE)},
        {"gyro still, no change", FLAG_GYRO_Y, motion::still, 10, 0.0f, 0.0},
        {"gyro settling, no change", BOTH_GYROS, motion::recently_moved, 10, 0.0f, moving_min},
        {"gyro moving, negative change", FLAG_GYRO_X, motion::rate, 10, -DEGREE, moving_min},
        {"no gyro, a change whose cube shows the multiplication", 0, motion::still, 10, 0.02f, gain_law(0.02f)},
        {"gyro moving, in range", BOTH_GYROS, motion::accel_change, 10, 0.0306000058f, gain_law(0.0306000058f)},
        {"gyro moving, 3 degrees", BOTH_GYROS, motion::accel_magnitude, 10, 3 * DEGREE, 1.0},
        {"gyro moving, level 3", BOTH_GYROS, motion::recently_moved, 3, 0.0f, moving_min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const smoothing_inputs in{c.flags, c.level, c.motion_class, 160.0f};
        // The level mixes the law value toward 1: level 10 gives d, level 0 gives 1, and level 5
        // with d = 0.0625 gives (5 * -0.9375 + 10) * 0.1 = 0.53125.
        EXPECT_EQ((c.level * (c.d - 1.0) + 10.0) * 0.1, smoothing_gain(in, c.x));
    }

    // The law is cubed by repeated multiplication, and the bounds replace
    // with float constants: both show in the exact values.
    for (const float x : {0.02f, 0.0306000058f}) {
        // For these two inputs repeated multiplication and pow give different doubles, so the
        // exact check above pins the method used.
        ASSERT_NE(gain_law(x), std::pow(double(x) * 57.295780490442965, 3) * 0.0625);
    }
    ASSERT_NE(double(0.2f), 0.2);
    ASSERT_NE(double(0.02f), 0.02);
}

TEST(SmoothingGain, NamedValues) {
    smoothing_inputs in{0, 10, motion::still, 160.0f};
    EXPECT_NEAR(0.0625, smoothing_gain(in, DEGREE), 1e-7);
    EXPECT_NEAR(0.5, smoothing_gain(in, 2 * DEGREE), 1e-7);
    in.smoothing_level = 5;
    // At level 5 a 1 degree change gives 1 - 5 * 0.9375 / 10 = 0.53125.
    EXPECT_NEAR(1 - 5 * (1 - 0.0625) / 10, smoothing_gain(in, DEGREE), 1e-7);
    in.smoothing_level = 0;
    // At level 0 the gain is 1 for any change.
    EXPECT_EQ(1.0, smoothing_gain(in, 0.5f));
}

// ---- blend_euler_angles --------------------------------------------------------

TEST(BlendEulerAngles, CircularBlend) {
    // The blend is circular: it mixes the sine and cosine of each angle with the gain and takes
    // atan2. Angles of 3.1 and -3.1 therefore average to pi rather than 0.
    const struct {
        const char* name;
        float gain;
        vec3 previous, next, expected;
        double tolerance;
    } cases[] = {
        {"gain 1 takes the new angles",
         1.0f,
         {{0.5f, -1.0f, 3.0f}},
         {{-2.0f, 0.4f, -3.0f}},
         {{-2.0f, 0.4f, -3.0f}},
         2.5e-7},
        {"gain 0 keeps the previous angles",
         0.0f,
         {{0.5f, -1.0f, 3.0f}},
         {{-2.0f, 0.4f, -3.0f}},
         {{0.5f, -1.0f, 3.0f}},
         2.5e-7},
        {"across the half turn the mean is pi, not 0",
         0.5f,
         {{3.1f, -3.1f, 0.0f}},
         {{-3.1f, 3.1f, 0.0f}},
         {{3.1415927f, 3.1415927f, 0.0f}},
         0.0},
        {"quarter gain",
         0.25f,
         {{0.0f, 0.0f, 0.0f}},
         {{1.0f, -1.0f, 0.0f}},
         {{float(std::atan2(double(float(0.25 * std::sin(1.0))), double(float(0.75 + 0.25 * std::cos(1.0))))),
           float(std::atan2(double(float(0.25 * std::sin(-1.0))), double(float(0.75 + 0.25 * std::cos(1.0))))), 0.0f}},
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vec3 blend_angles = c.previous;
        vec3 angles = c.next;
        blend(c.gain, angles, blend_angles);
        EXPECT_TRUE(near(c.expected, angles, c.tolerance));
        // The blend writes its result both to angles and to blend_angles.
        EXPECT_TRUE(same_bits(angles, blend_angles));
    }
}

// A blend angle that is not finite would survive every later blend (w = 0
// still multiplies it); it is taken as 0 instead.
TEST(BlendEulerAngles, NonFinitePreviousAngleIsTakenAsZero) {
    const float bad_values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
    const vec3 next{{0.4f, -0.3f, 2.0f}};
    for (const float bad : bad_values) {
        for (const float gain : {1.0f, 0.5f, 0.0f}) {
            SCOPED_TRACE(::testing::Message() << bad << " at gain " << gain);
            // The finite element, 0.7, must be kept; only the non-finite elements are replaced by
            // 0.
            vec3 expected_blend{{0.0f, 0.7f, 0.0f}};
            vec3 expected = next;
            blend(gain, expected, expected_blend);

            vec3 blend_angles{{bad, 0.7f, bad}};
            vec3 angles = next;
            blend(gain, angles, blend_angles);
            EXPECT_TRUE(same_bits(expected, angles));
            EXPECT_TRUE(same_bits(expected, blend_angles));
            // The result stays finite even at gain 0, where the old value alone would carry
            // through.
            EXPECT_TRUE(std::isfinite(angles[0]) && std::isfinite(angles[2]));
        }
    }
}

// ---- wrap_euler_angles ----------------------------------------------------------

// Each result is stored as a float before the next comparison.
float f(double value) { return float(value); }

TEST(WrapEulerAngles, FoldThenWrap) {
    // Both constants are doubles; each step of the fold and the wrap is rounded to float through
    // f.
    const double pi = 3.1415926;
    const double two_pi = 6.2831852;
    const struct {
        const char* name;
        vec3 in, out;
    } cases[] = {
        {"in range", {{1.0f, 0.5f, -2.0f}}, {{1.0f, 0.5f, -2.0f}}},
        {"elevation beyond +90", {{0.5f, 1.6f, -0.5f}}, {{f(f(0.5f + pi) - two_pi), f(pi - 1.6f), f(-0.5f + pi)}}},
        {"elevation beyond -90", {{-2.0f, -1.6f, 2.0f}}, {{f(-2.0f + pi), f(-pi + 1.6f), f(f(2.0f + pi) - two_pi)}}},
        {"elevation just on the float below 90", {{0.1f, float(1.5707963), 0.2f}}, {{0.1f, float(1.5707963), 0.2f}}},
        {"elevation on the float above 90",
         {{0.1f, 1.5707964f, 0.2f}},
         {{f(f(0.1f + pi) - two_pi), f(pi - 1.5707964f), f(f(0.2f + pi) - two_pi)}}},
        {"azimuth and roll beyond +-pi", {{3.2f, 0.0f, -3.2f}}, {{f(3.2f - two_pi), 0.0f, f(-3.2f + two_pi)}}},
        {"float above pi wraps, float below does not",
         {{3.1415927f, 0.0f, PI_FLOAT}},
         {{f(3.1415927f - two_pi), 0.0f, PI_FLOAT}}},
        {"one wrap at most",
         {{7.0f, 1.6f, -7.0f}},
         {{f(f(7.0f + pi) - two_pi), f(pi - 1.6f), f(f(-7.0f + pi) + two_pi)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vec3 angles = c.in;
        // The destination is prefilled with 9.0 so the checks see every element overwritten.
        vec3 destination{{9.0f, 9.0f, 9.0f}};
        wrap_euler_angles(angles, destination);
        EXPECT_TRUE(same_bits(c.out, destination));
        EXPECT_TRUE(same_bits(c.out, angles));
    }
    // The float just above pi wraps to -3.1415925, the negative of PI_FLOAT.
    EXPECT_EQ(f(3.1415927f - two_pi), -3.1415925f);
}

// ---- smooth_output ------------------------------------------------------------------

class SmoothOutput : public ::testing::Test {
protected:
    // The fields are flags, smoothing level, motion class and rate in Hz: no gyros, level 10,
    // still, 160.
    smoothing_inputs in{0, 10, motion::still, 160.0f};
    mat3 framed_orient = IDENTITY;
    smoothing_state out{};
    output_trig_memo memo{};

    void smooth(bool first_pass) { smooth_output(framed_orient, in, first_pass, out, memo); }
};

// The first pass has no previous output: it measures the change from the
// framed orientation itself, seeds the change filter with that, and takes
// the new angles whole.
TEST_F(SmoothOutput, FirstPassTakesTheNewAnglesWhole) {
    in.flags = BOTH_GYROS;
    in.motion_class = motion::rate;
    framed_orient = euler_matrix(1.0f, -0.5f, 2.0f);
    // The output matrix, blend angles and filter history set here must all be ignored or replaced
    // by the first pass.
    out.output_matrix = IDENTITY;
    out.blend_angles = vec3{{-1.0f, 0.2f, 0.3f}};
    out.change_filter = lowpass_history{{0.1f, 0, 0}, {0.1f, 0, 0}};

    smooth(true);
    EXPECT_TRUE(near(vec3{{1.0f, -0.5f, 2.0f}}, out.output_angles, 3e-7));
    EXPECT_TRUE(same_bits(out.output_angles, out.blend_angles));
    // Compared with itself the framed orientation gives only a small rounding angle, below 1e-3,
    // and that angle is what seeds the filter.
    EXPECT_EQ(float(mat3_angle_between(framed_orient, framed_orient)), out.orient_change);
    EXPECT_LT(out.orient_change, 1e-3f);
    EXPECT_EQ(out.orient_change, out.change_filter.prev_input[0]);
    EXPECT_EQ(out.orient_change, out.orient_change_filtered);

    // After it the gyro-still law holds the output back.
    in.motion_class = motion::still;
    framed_orient = euler_matrix(1.5f, -0.5f, 2.0f);
    smooth(false);
    EXPECT_LT(out.output_angles[0], 1.02f);
}

TEST_F(SmoothOutput, LevelZeroFollowsTheFramedAngles) {
    // Level 0 makes the gain 1, so the output follows the framed angles whatever the change.
    in.smoothing_level = 0;
    in.flags = BOTH_GYROS;
    out.output_matrix = IDENTITY;
    for (const float azimuth : {0.3f, -2.0f, 3.0f}) {
        SCOPED_TRACE(azimuth);
        framed_orient = euler_matrix(azimuth, 0.4f, -1.0f);
        smooth(false);
        EXPECT_TRUE(near(vec3{{azimuth, 0.4f, -1.0f}}, out.output_angles, 3e-7));
        // The output matrix is rebuilt from the wrapped output angles by euler_matrix, bit for
        // bit.
        EXPECT_TRUE(same_bits(euler_matrix(out.output_angles[0], out.output_angles[1], out.output_angles[2]),
                              out.output_matrix));
    }
}

// A 2 degree change without gyros, with the change filter settled on it,
// gives gain 0.5: the output moves half way.
TEST_F(SmoothOutput, GainFollowsTheChange) {
    framed_orient = euler_matrix(2 * DEGREE, 0.0f, 0.0f);
    out.output_matrix = IDENTITY;
    const float change = float(mat3_angle_between(framed_orient, IDENTITY));
    // Both history slots hold the change, so the filter is already settled and the filtered change
    // equals the change.
    out.change_filter = lowpass_history{{change, 0, 0}, {change, 0, 0}};
    smooth(false);
    EXPECT_NEAR(2 * DEGREE, out.orient_change, 2e-6);
    EXPECT_NEAR(out.orient_change, out.orient_change_filtered, 1e-8);
    // A 2 degree change without gyros gives d = 0.5 at level 10, so the output moves half way, to
    // 1 degree.
    EXPECT_NEAR(DEGREE, out.output_angles[0], 2e-6);
}

// A negative filtered change clamps the law to 0: at level 5 the gain is
// exactly 0.5. The blend keeps the circular mean, pi as a float, while the
// output is wrapped; an elevation of 0 rebuilds element 2 as -0.0.
TEST_F(SmoothOutput, BlendKeepsTheValuesBeforeTheWrap) {
    // A negative filtered change makes d = 0, so at level 5 the gain is (5 * -1 + 10) * 0.1 = 0.5
    // exactly.
    in.smoothing_level = 5;
    framed_orient = euler_matrix(-3.1f, 0.0f, 0.0f);
    ASSERT_EQ(-3.1f, euler_angles(framed_orient)[0]);
    out.output_matrix = euler_matrix(3.1f, 0.0f, 0.0f);
    out.blend_angles = vec3{{3.1f, 0.0f, 0.0f}};
    // Starting from an output of -1.0 with an input of 0, the filter comes out below zero on this
    // pass.
    out.change_filter = lowpass_history{{0.0f, 0, 0}, {-1.0f, 0, 0}};

    smooth(false);
    ASSERT_LT(out.orient_change_filtered, 0.0f);
    // The blend keeps the unwrapped circular mean, 3.1415927f, the float just above pi.
    EXPECT_TRUE(same_bits(vec3{{3.1415927f, 0.0f, 0.0f}}, out.blend_angles));
    // The output wraps that mean by one turn to -3.1415925.
    EXPECT_TRUE(same_bits(vec3{{-3.1415925f, 0.0f, 0.0f}}, out.output_angles));
    EXPECT_TRUE(same_bits(euler_matrix(-3.1415925f, 0.0f, 0.0f), out.output_matrix));
    // The matrix is rebuilt from the output angles, and with zero elevation its element 2 comes
    // out as -0.0.
    EXPECT_EQ(0x80000000u, float_bits(out.output_matrix[2]));
}

}  // namespace
}  // namespace tavrix
