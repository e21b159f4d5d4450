// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "output/encoding.hpp"
#include "support/float_checks.hpp"
#include "support/unit_driver.hpp"

namespace tavrix {
namespace {

using namespace test;

// Radians to fixed16 counts: 1.0 rad scales to 10430.06 and truncates to 10430, while
// float(3.1415926), which rounds down to 3.1415925, scales to about 32766.999 and gives 32766
// rather than 32767.
constexpr double ANGLE_SCALE = 10430.060218501914;  // 32767 / 3.1415926
// Matrix and quaternion components in [-1, 1] use this scale: 1.0 gives 32767, 0.99999994f gives
// 32766.998 and so 32766, and -0.5 gives -16383.5, which truncates toward zero to -16383.
constexpr double UNIT_SCALE = 32767.0;

// ---- to_fixed16 -----------------------------------------------------------------

// In range the scaled value truncates toward zero; NaN encodes as 0 and a
// value beyond the 16-bit range saturates instead of wrapping.
TEST(ToFixed16, TruncatesAndSaturates) {
    // NaN of either sign encodes as 0, and the infinities take the saturated ends 32767 and
    // -32768.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases show truncation rather than floor: -0.9 / 32767 scales to -0.9 and gives 0, not
    // -1, and -32768.9 at scale 1 gives -32768. Beyond the range a value saturates: 32768.0 gives
    // 32767, and 4.0 at ANGLE_SCALE, about 41720, gives 32767.
    const struct {
        float value;
        double scale;
        std::int16_t expected;
    } cases[] = {
        {1.0f, ANGLE_SCALE, 10430},
        {-1.0f, ANGLE_SCALE, -10430},
        {float(3.1415926), ANGLE_SCALE, 32766},
        {float(1.5707963), ANGLE_SCALE, 16383},
        {-0.5f, UNIT_SCALE, -16383},
        {0.99999994f, UNIT_SCALE, 32766},
        {1.0f, UNIT_SCALE, 32767},
        {-1.0f, UNIT_SCALE, -32767},
        {-0.0f, UNIT_SCALE, 0},
        {-0.9f / 32767.0f, UNIT_SCALE, 0},
        {1.0000001f, UNIT_SCALE, 32767},
        {-1.0000001f, UNIT_SCALE, -32767},
        {-32768.0f, 1.0, -32768},
        {32767.9f, 1.0, 32767},
        {32768.0f, 1.0, 32767},
        {-32768.9f, 1.0, -32768},
        {-32769.0f, 1.0, -32768},
        {4.0f, ANGLE_SCALE, 32767},
        {-4.0f, ANGLE_SCALE, -32768},
        {inf, UNIT_SCALE, 32767},
        {-inf, UNIT_SCALE, -32768},
        {nan, UNIT_SCALE, 0},
        {-nan, ANGLE_SCALE, 0},
    };
    // The failure message names the input and its scale, because several rows share a value.
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, to_fixed16(c.value, c.scale)) << c.value << " at scale " << c.scale;
    }
}

// ---- mat3_to_quat ----------------------------------------------------------------

TEST(MatrixToQuaternion, HalfTurnsChooseTheirCaseAndKeepAPositiveZero) {
    // Identity and the half turns about x, y and z. For a half turn the trace is -1, so the scalar
    // candidate 1 + t is 0 and a diagonal candidate wins. In the case model below, diag(1, -1, -1)
    // gives c[1] = (1 - (-1)) + 2 * 1 = 4 and s = 2; raw[0] = d21 / s = 0 and raw[1] = 2, so after
    // halving q = {0, 1, 0, 0}.
    const struct {
        mat3 m;
        float q[4];
    } cases[] = {
        {IDENTITY, {1, 0, 0, 0}},
        {mat3{{1, 0, 0, 0, -1, 0, 0, 0, -1}}, {0, 1, 0, 0}},
        {mat3{{-1, 0, 0, 0, 1, 0, 0, 0, -1}}, {0, 0, 1, 0}},
        {mat3{{-1, 0, 0, 0, -1, 0, 0, 0, 1}}, {0, 0, 0, 1}},
    };
    // The diagonal is printed because it alone tells these matrices apart.
    for (const auto& c : cases) {
        float q[4];
        mat3_to_quat(c.m, q);
        EXPECT_TRUE(same_floats(c.q, q, 4)) << "diagonal " << c.m[0] << ", " << c.m[4] << ", " << c.m[8];
    }
}

// The rotation matrix of a unit quaternion (scalar first).
mat3 quaternion_matrix(const float q[4]) {
    // Products and sums are formed in double and each element is rounded to float once, so the
    // rebuilt matrix adds only that final rounding to the comparison.
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    return mat3{{float(a * a + b * b - c * c - d * d), float(2 * (b * c - a * d)), float(2 * (b * d + a * c)),
                 float(2 * (b * c + a * d)), float(a * a - b * b + c * c - d * d), float(2 * (c * d - a * b)),
                 float(2 * (b * d - a * c)), float(2 * (c * d + a * b)), float(a * a - b * b - c * c + d * d)}};
}

// Rotations that lead to each of the four cases, with both signs of the
// chosen case's q0: the result has q0 >= 0 and reproduces the matrix.
TEST(MatrixToQuaternion, UnitQuaternionWithNonNegativeScalar) {
    // Poses near plus or minus a half turn in azimuth or roll push the largest candidate away from
    // the scalar one.
    const vec3 poses[] = {
        {{0.3f, 0.2f, -0.1f}}, {{2.9f, 0.1f, 0.2f}},  {{-2.9f, 0.1f, 0.2f}},  {{0.1f, 0.2f, 2.9f}},
        {{0.1f, 0.2f, -2.9f}}, {{1.5f, 1.4f, -1.6f}}, {{-3.0f, -0.1f, 3.0f}}, {{2.0f, -1.2f, -2.5f}},
    };
    for (const vec3& pose : poses) {
        SCOPED_TRACE(::testing::Message() << pose[0] << ", " << pose[1] << ", " << pose[2]);
        const mat3 m = euler_matrix(pose[0], pose[1], pose[2]);
        float q[4];
        mat3_to_quat(m, q);
        // q and -q give the same matrix, so the check on the rebuilt matrix cannot see the sign;
        // this line checks it separately.
        EXPECT_GE(q[0], 0.0f);
        // The squared norm is summed in double so that float rounding of the sum does not use up
        // the 1e-6 tolerance.
        EXPECT_NEAR(1.0, double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3], 1e-6);
        // The matrix is rebuilt from q and compared with the original, which checks the vector
        // part and its signs, not just the norm.
        EXPECT_TRUE(near(m, quaternion_matrix(q), 1e-6));
    }
}

// The conversion case by case: candidates rounded to floats, the largest chosen
// (the lower index on a tie), s kept in double, each component rounded and
// then halved, or negated and halved when q0 came out negative.
void quaternion_by_cases(const mat3& m, float q[4]) {
    // The trace is summed in double in this fixed grouping, (m00 + m11) + m22, so the model rounds
    // the same way each time.
    const double t = (double(m[0]) + m[4]) + m[8];
    // The candidates equal 4 q0^2, 4 q1^2, 4 q2^2 and 4 q3^2 and are rounded to float before they
    // are compared. For the identity, t = 3 gives {4, 0, 0, 0}.
    const float c[4] = {float(1 + t), float((1 - t) + 2.0 * m[0]), float((1 - t) + 2.0 * m[4]),
                        float((1 - t) + 2.0 * m[8])};
    // Strict > keeps the earlier index when two candidates tie, so a tie between q0 and q1 picks
    // the scalar case.
    int k = 0;
    for (int i = 1; i < 4; ++i) {
        k = c[i] > c[k] ? i : k;
    }
    // s is 2 |q_k|, which is never 0 because the largest of four candidates that sum to 4 is at
    // least 1.
    const double s = std::sqrt(double(c[k]));
    // The differences of the off-diagonal pairs are 4 q0 q_i and their sums are 4 q_i q_j.
    // Dividing by s = 2 q_k gives 2 q for the other components.
    const double d21 = double(m[7]) - m[5], d02 = double(m[2]) - m[6], d10 = double(m[3]) - m[1];
    const double s10 = double(m[3]) + m[1], s20 = double(m[6]) + m[2], s21 = double(m[7]) + m[5];
    // Row k holds 2 q of every component for case k, with s on the diagonal. For the identity, k =
    // 0 and the row is {2, 0, 0, 0}.
    const double rows[4][4] = {{s, d21 / s, d02 / s, d10 / s},
                               {d21 / s, s, s10 / s, s20 / s},
                               {d02 / s, s10 / s, s, s21 / s},
                               {d10 / s, s20 / s, s21 / s, s}};
    // Each component is rounded to float before the halving, so the model rounds twice, just as
    // the comparison expects.
    float raw[4];
    for (int i = 0; i < 4; ++i) {
        raw[i] = float(rows[k][i]);
    }
    // A negative raw[0] flips every sign, giving the same rotation with q0 >= 0; a raw[0] of -0.0
    // is not below zero, so it is halved and not negated.
    for (int i = 0; i < 4; ++i) {
        q[i] = float(raw[i] * (raw[0] < 0.0f ? -0.5 : 0.5));
    }
}

// Ten poses are used, including the four-case set above, and the results must match the model
// float for float, which fixes the rounding order and the tie rule.
TEST(MatrixToQuaternion, RoundingFollowsTheCases) {
    const vec3 poses[] = {
        {{0.3f, 0.2f, -0.1f}}, {{0.1f, 0.2f, 2.9f}},  {{0.1f, 0.2f, -2.9f}},  {{2.9f, 0.1f, 0.2f}},
        {{-2.9f, 0.1f, 0.2f}}, {{1.5f, 1.4f, -1.6f}}, {{-3.0f, -0.1f, 3.0f}}, {{2.0f, -1.2f, -2.5f}},
        {{0.7f, -0.4f, 1.1f}}, {{-1.3f, 0.9f, 2.2f}},
    };
    for (const vec3& pose : poses) {
        SCOPED_TRACE(::testing::Message() << pose[0] << ", " << pose[1] << ", " << pose[2]);
        const mat3 m = euler_matrix(pose[0], pose[1], pose[2]);
        float expected[4];
        quaternion_by_cases(m, expected);
        float q[4];
        mat3_to_quat(m, q);
        EXPECT_TRUE(same_floats(expected, q, 4));
    }
}

// ---- encode_result ---------------------------------------------------------------------

std::vector<std::uint8_t> fixed_bytes(std::initializer_list<int> values) {
    // The buffer is zero-filled to the full record size, so any bytes past the listed values are
    // expected to be 0.
    std::vector<std::uint8_t> bytes(TAVRIX_RESULT_SIZE, 0);
    std::size_t at = 0;
    for (const int v : values) {
        // The cast to uint16 is modular, so -16383 becomes 0xC001 and is stored low byte first as
        // 0x01, 0xC0.
        const auto bits = static_cast<std::uint16_t>(v);
        bytes[at++] = static_cast<std::uint8_t>(bits & 0xFF);
        bytes[at++] = static_cast<std::uint8_t>(bits >> 8);
    }
    return bytes;
}

// Each float's bit pattern is stored as four little-endian bytes, which keeps the sign of -0.0 and
// every low mantissa bit.
std::vector<std::uint8_t> float_bytes(std::initializer_list<float> values) {
    std::vector<std::uint8_t> bytes(TAVRIX_RESULT_SIZE, 0);
    std::size_t at = 0;
    for (const float v : values) {
        const std::uint32_t bits = float_bits(v);
        for (int b = 0; b < 4; ++b) {
            // The shift brings byte b down and the cast to uint8 drops the higher bytes.
            bytes[at++] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    return bytes;
}

TEST(EncodeResult, LayoutOfEveryForm) {
    // In fixed form these angles give 10430, 16383 and -32766: float(1.5707963) scales to about
    // 16383.5 and truncates.
    const vec3 angles{{1.0f, float(1.5707963), float(-3.1415926)}};
    // In fixed form, 0.25 scales to 8191.75 and gives 8191, 0.1 gives 3276, and -0.0 gives 0.
    const mat3 matrix{{-0.5f, 0.99999994f, 0.0f, -0.0f, 1.0f, 0.25f, 0.5f, -1.0f, 0.1f}};
    // In fixed form the quarter turn gives components of about 0.7071, and 0.7071 * 32767
    // truncates to 23169.
    const mat3 quarter_turn = euler_matrix(float(1.5707963), 0.0f, 0.0f);
    // Modes 0 and 4 are outside the three output forms, and their expected record is all zeros
    // whatever the float flag.
    const struct {
        const char* name;
        std::uint8_t mode;
        bool floats;
        mat3 output_matrix;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"angles, fixed", TAVRIX_OUTPUT_ANGLES, false, IDENTITY, fixed_bytes({10430, 16383, -32766})},
        {"angles, floats", TAVRIX_OUTPUT_ANGLES, true, IDENTITY, float_bytes({angles[0], angles[1], angles[2]})},
        {"matrix, fixed", TAVRIX_OUTPUT_MATRIX, false, matrix,
         fixed_bytes({-16383, 32766, 0, 0, 32767, 8191, 16383, -32767, 3276})},
        {"matrix, floats, -0.0 copied as it is", TAVRIX_OUTPUT_MATRIX, true, matrix,
         float_bytes({-0.5f, 0.99999994f, 0.0f, -0.0f, 1.0f, 0.25f, 0.5f, -1.0f, 0.1f})},
        {"identity matrix, fixed", TAVRIX_OUTPUT_MATRIX, false, IDENTITY,
         fixed_bytes({32767, 0, 0, 0, 32767, 0, 0, 0, 32767})},
        {"identity quaternion, fixed", TAVRIX_OUTPUT_QUATERNION, false, IDENTITY, fixed_bytes({32767, 0, 0, 0})},
        {"identity quaternion, floats", TAVRIX_OUTPUT_QUATERNION, true, IDENTITY, float_bytes({1, 0, 0, 0})},
        {"quarter turn of azimuth, fixed", TAVRIX_OUTPUT_QUATERNION, false, quarter_turn,
         fixed_bytes({23169, 0, 0, -23169})},
        {"mode 0", 0, false, IDENTITY, fixed_bytes({})},
        {"mode 0, floats", 0, true, IDENTITY, fixed_bytes({})},
        {"mode 4", 4, true, IDENTITY, fixed_bytes({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the mode and the flags are set; every other field of the configuration stays zero.
        unit_config config{};
        config.output_mode = c.mode;
        // The fixed cases still set a flag, FLAG_GYRO_X, to show that only FLAG_FLOAT_OUTPUT
        // selects floats.
        config.flags = c.floats ? FLAG_FLOAT_OUTPUT : FLAG_GYRO_X;
        result_record result;
        // The 0xCD fill makes any byte that encode_result leaves unwritten show up against the
        // zeros of the expected record.
        std::memset(result.bytes, 0xCD, sizeof result.bytes);
        // The same angles are passed in every case; the matrix and quaternion forms take their
        // values from the case's matrix only.
        encode_result(config, angles, c.output_matrix, result);
        EXPECT_EQ(c.expected, std::vector<std::uint8_t>(result.bytes, result.bytes + TAVRIX_RESULT_SIZE));
    }
}

// ---- the first result of a unit started with FLAG_ZERO_AT_START --------------------

TEST(EncodeResultInTheCycle, ZeroAtStartGivesTheNeutralOrientationFirst) {
    // Each output form is checked both fixed and float, against the neutral orientation.
    const struct {
        std::uint8_t mode;
        bool floats;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {TAVRIX_OUTPUT_ANGLES, false, fixed_bytes({0, 0, 0})},
        {TAVRIX_OUTPUT_ANGLES, true, float_bytes({0, 0, 0})},
        {TAVRIX_OUTPUT_MATRIX, false, fixed_bytes({32767, 0, 0, 0, 32767, 0, 0, 0, 32767})},
        {TAVRIX_OUTPUT_MATRIX, true, float_bytes({1, 0, -0.0f, 0, 1, 0, 0, 0, 1})},
        {TAVRIX_OUTPUT_QUATERNION, false, fixed_bytes({32767, 0, 0, 0})},
        // The -0.0 of the matrix carries into q2: (m02 - m20) / s = -0.0 / 2.
        {TAVRIX_OUTPUT_QUATERNION, true, float_bytes({1, 0, -0.0f, 0})},
    };
    // A pose away from the neutral one, so a neutral first result can come only from the zeroing
    // at start.
    const channel_codes tilted = field_codes(vec3{{0.3f, -0.2f, 0.9f}}, vec3{{0.5f, 0.4f, 0.7f}});
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << (c.floats ? ", floats" : ", fixed"));
        // A new library per case, so no frames or smoothing state carry over from the previous
        // case.
        auto lib = fresh_library();
        unit_driver driver{*lib, 3};
        driver.load(identity_calibration());
        // Fixed cases set no float flag, so FLAG_ZERO_AT_START is the only flag they set.
        const std::uint8_t flags = FLAG_ZERO_AT_START | (c.floats ? FLAG_FLOAT_OUTPUT : 0);
        // The third argument is the smoothing level, here 10.
        const unit_config config = config_block(flags, c.mode, 10);
        // library_setconfig reports success as 1.
        ASSERT_EQ(1, library_setconfig(*lib, driver.unit, &config));
        ASSERT_TRUE(driver.start(tilted));
        // driver.result holds the record produced by the starting pass, which is the unit's first
        // result.
        EXPECT_EQ(c.expected, std::vector<std::uint8_t>(driver.result.begin(), driver.result.end()));
    }
}

}  // namespace
}  // namespace tavrix
