// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The Euler convention both ways, its degenerate and half-turn matrices, and
// the guarded inverse trigonometry.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "exact_maths/euler.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// Exact float patterns that euler_angles and the guarded functions must return at the poles and
// half-turns; the tests compare bits, so a pi or half-pi reached by a different rounding path
// fails.
constexpr std::uint32_t HALF_PI_BITS = 0x3fc90fda;  // 1.57079625
constexpr std::uint32_t PI_BITS = 0x40490fda;       // 3.1415925

// Uses 3.1415926 and rounds to float; every bit table in this file was built from inputs converted
// exactly this way, so changing the constant changes the inputs, not just the tolerance.
float degrees(double d) { return float(d * (3.1415926 / 180.0)); }

// Builds a matrix from raw bit patterns in element order 0..8 via bit_cast, so expected matrices
// can carry exact signed zeros and rounding.
mat3 from_bits(const std::array<std::uint32_t, 9>& bits) {
    mat3 m;
    for (std::size_t i = 0; i < 9; ++i) m[int(i)] = std::bit_cast<float>(bits[i]);
    return m;
}

// Each expected element is formed in double from the three angles and rounded once; 2e-7 allows
// for euler_matrix keeping some intermediates in float.
TEST(EulerToMat3, FollowsTheWrittenOutConvention) {
    const std::array<float, 3> cases[] = {
        {0.3f, -0.2f, 1.1f}, {-2.5f, 1.2f, -3.0f}, {7.0f, -4.0f, 10.0f},  // angles are not reduced first
    };
    for (const auto& a : cases) {
        const double s1 = std::sin(a[0]), c1 = std::cos(a[0]);
        const double s2 = std::sin(a[1]), c2 = std::cos(a[1]);
        const double s3 = std::sin(a[2]), c3 = std::cos(a[2]);
        const mat3 expected{{float(c1 * c2), float(s1 * c2), float(-s2),                                    //
                             float(c1 * s2 * s3 - s1 * c3), float(s1 * s2 * s3 + c1 * c3), float(c2 * s3),  //
                             float(c1 * s2 * c3 + s1 * s3), float(s1 * s2 * c3 - c1 * s3), float(c2 * c3)}};
        EXPECT_TRUE(near(expected, euler_matrix(a[0], a[1], a[2]), 2e-7));
    }
    // Element 2 is -s2, a negative zero here.
    EXPECT_TRUE(near(identity_mat3(), euler_matrix(0, 0, 0), 0.0));
}

TEST(EulerToMat3, RoundsWhereTheConventionRounds) {
    // Elevation and roll sines and cosines, and the four products, are
    // floats; the azimuth's sine and cosine stay double.
    struct bits_case {
        // Angles in degrees, passed through degrees() before the call.
        double a, e, r;
        // Expected element bits, compared exactly.
        std::array<std::uint32_t, 9> m;
    };
    const bits_case cases[] = {
        {143,
         71,
         29,
         {0xbe852011, 0x3e48a25a, 0xbf720d81, 0xbf6477ab, 0xbed86346, 0x3e21a06f, 0xbebcc3c7, 0x3f6286c0, 0x3e91ca88}},
        {-150,
         88,
         135,
         {0xbcf79801, 0xbc8ef2c7, 0xbf7fd814, 0xbf772e78, 0x3e84a027, 0x3cca28d3, 0x3e845307, 0x3f7738cd, 0xbcca28d3}},
    };
    for (const bits_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.e << ", " << c.r);
        // same_bits needs exact equality, so reordering a product or widening a float inside
        // euler_matrix changes these patterns.
        EXPECT_TRUE(same_bits(from_bits(c.m), euler_matrix(degrees(c.a), degrees(c.e), degrees(c.r))));
    }
}

// Zero angles skip the sine and cosine calls; the matrix must keep every
// signed zero that the calls would have given.
TEST(EulerToMat3, ZeroAnglesGiveTheBitsOfTheCalls) {
    // Both signed zeros, an ordinary angle, and a tiny negative whose sine is itself and cosine is
    // 1, so a negative nonzero angle must not be taken for zero.
    const float values[] = {0.0f, -0.0f, 0.25f, -1e-30f};
    for (float a : values) {
        for (float e : values) {
            for (float r : values) {
                SCOPED_TRACE(::testing::Message() << a << ", " << e << ", " << r);
                // The model: azimuth sine and cosine in double, the other four as floats, the four
                // azimuth-roll products rounded to float, each element then combined in double and
                // rounded once. With e = 0, -s2 gives -0 in element 2; with e = -0 it gives +0.
                const double s1 = std::sin(double(a)), c1 = std::cos(double(a));
                const float s2 = float(std::sin(double(e))), c2 = float(std::cos(double(e)));
                const float s3 = float(std::sin(double(r))), c3 = float(std::cos(double(r)));
                const float p = float(s1 * s3), q = float(s1 * c3), rr = float(c1 * s3), t = float(c1 * c3);
                const mat3 expected{{float(c1 * c2), float(s1 * c2), -s2,                                            //
                                     float(double(rr) * s2 - q), float(double(p) * s2 + t), float(double(c2) * s3),  //
                                     float(double(t) * s2 + p), float(double(q) * s2 - rr), float(double(c2) * c3)}};
                EXPECT_TRUE(same_bits(expected, euler_matrix(a, e, r)));
            }
        }
    }
}

// The angles are float-rounded first, so the round trip must return exactly the floats
// euler_matrix received, including at elevations of 89.99 and 90.
TEST(Mat3ToEuler, RoundTripsExactly) {
    // Back half, both pole formulas and near-pole elevations.
    const std::array<double, 3> cases[] = {
        {120, 0, 0},       {-120, 0, 0},     {30, 80, 20},   {30, -80, 20},   {10, 20, 170},
        {-170, 45, -100},  {100, 10, -95},   {30, 89.5, 20}, {30, -89.5, 20}, {-150, 88, 135},
        {170, 89.9, -170}, {45, -89.99, 60}, {-90, 89, 90},  {0, 90, 0},      {10, -90, -10},
    };
    for (const auto& d : cases) {
        SCOPED_TRACE(::testing::Message() << d[0] << ", " << d[1] << ", " << d[2]);
        const vec3 angles{{degrees(d[0]), degrees(d[1]), degrees(d[2])}};
        EXPECT_TRUE(same_bits(angles, euler_angles(euler_matrix(angles[0], angles[1], angles[2]))));
    }
}

// Expected angles are held as bits so that 0 and -0, which compare equal as floats, are told
// apart.
struct special_case {
    const char* name;
    mat3 m;
    std::uint32_t azimuth, elevation, roll;
};

// The all-zero matrix gives the same angles as the identity, and the -90 case meets atan2(0, 0),
// which must yield 0 rather than a sign-dependent pi.
TEST(Mat3ToEuler, SpecialMatrices) {
    const std::uint32_t ZERO = 0, NEG_ZERO = 0x80000000;
    const special_case cases[] = {
        // -M2 is -0: the arcsine keeps the sign of zero.
        {"identity", {{1, 0, 0, 0, 1, 0, 0, 0, 1}}, ZERO, NEG_ZERO, ZERO},
        {"all zero: degenerate", {}, ZERO, NEG_ZERO, ZERO},
        {"elevation +90", {{0, 0, -1, 0, 1, 0, 1, 0, 0}}, ZERO, HALF_PI_BITS, ZERO},
        {"elevation +90, azimuth 90", {{0, 0, -1, -1, 0, 0, 0, 1, 0}}, HALF_PI_BITS, HALF_PI_BITS, ZERO},
        {"elevation -90: atan2(0, 0)", {{0, 0, 1, -1, 0, 0, 0, -1, 0}}, ZERO, 0xbfc90fda, ZERO},
        {"azimuth half-turn", {{-1, 0, 0, 0, -1, 0, 0, 0, 1}}, PI_BITS, NEG_ZERO, ZERO},
        {"azimuth half-turn, sine -0", {{-1, -0.0f, 0, 0, -1, 0, 0, 0, 1}}, PI_BITS, NEG_ZERO, ZERO},
        {"roll half-turn", {{1, 0, 0, 0, -1, 0, 0, 0, -1}}, ZERO, NEG_ZERO, PI_BITS},
        {"both half-turns", {{-1, 0, 0, 0, 1, 0, 0, 0, -1}}, PI_BITS, NEG_ZERO, PI_BITS},
    };
    for (const special_case& c : cases) {
        SCOPED_TRACE(c.name);
        const vec3 angles = euler_angles(c.m);
        EXPECT_EQ(float_bits(angles[0]), c.azimuth);
        EXPECT_EQ(float_bits(angles[1]), c.elevation);
        EXPECT_EQ(float_bits(angles[2]), c.roll);
    }
}

// y and x are the atan2 arguments; expected is the exact double result.
struct guarded_case {
    float y;
    float x;
    double expected;
};

// Inputs at or past +-1 clamp to the float half-pi widened to double; NaN lands on the negative
// bound; inputs inside the range match std::asin of the float widened to double.
TEST(GuardedFunctions, Asin) {
    // The float constant widened, so EXPECT_EQ on doubles matches exactly.
    const double half_pi_f = double(std::bit_cast<float>(HALF_PI_BITS));
    const std::array<std::pair<float, double>, 9> cases = {{
        {1.0f, half_pi_f},
        {1.5f, half_pi_f},
        {INF, half_pi_f},
        {-1.0f, -half_pi_f},
        {-1.5f, -half_pi_f},
        {NaN, -half_pi_f},
        {0.5f, std::asin(0.5)},
        {std::nextafter(1.0f, 0.0f), std::asin(double(std::nextafter(1.0f, 0.0f)))},
        {-0.3f, std::asin(double(-0.3f))},
    }};
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(guarded_asin(x), expected) << "x = " << x;
    }
    // -0 must keep its sign through the arcsine.
    EXPECT_TRUE(std::signbit(guarded_asin(-0.0f)));
}

// Zero y with x of either sign gives +0, never pi; zero x with nonzero y gives half-pi with the
// sign of y, however tiny y is; NaN y with zero x gives +half-pi; other pairs follow the ordinary
// arctangent.
TEST(GuardedFunctions, Atan2) {
    const double half_pi_f = double(std::bit_cast<float>(HALF_PI_BITS));
    const guarded_case cases[] = {
        {0, 0, 0.0},
        {0, -0.0f, 0.0},  // not the arctangent's pi
        {-0.0f, 0, 0.0},
        {2, 0, half_pi_f},
        {1e-30f, -0.0f, half_pi_f},
        {-2, -0.0f, -half_pi_f},
        {NaN, 0, half_pi_f},
        {NaN, -0.0f, half_pi_f},
        {1, -1, 2.356194490192345},  // 3pi/4 by the arctangent itself
        {-1, -1, -2.356194490192345},
        {0, 2, 0.0},
    };
    for (const guarded_case& c : cases) {
        EXPECT_EQ(guarded_atan2(c.y, c.x), c.expected) << "y = " << c.y << ", x = " << c.x;
    }
    // A NaN x is not guarded and comes back as NaN.
    EXPECT_TRUE(std::isnan(guarded_atan2(1, NaN)));
}

// Both zeros give 0, any positive value down to the smallest denormal gives 1, and NaN gives -1.
TEST(GuardedFunctions, SignOf) {
    const std::array<std::pair<float, int>, 9> cases = {{
        {0.0f, 0},
        {-0.0f, 0},
        {1e-30f, 1},
        {std::numeric_limits<float>::denorm_min(), 1},
        {-1e-30f, -1},
        {INF, 1},
        {-INF, -1},
        {NaN, -1},
        {-2.5f, -1},
    }};
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(sign_of(x), expected) << "x = " << x;
    }
}

}  // namespace
}  // namespace tavrix::test
