// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// 3-vectors and 3x3 matrices: layout, products, and rounding once per element.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "exact_maths/vecmat.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

// answer is vec3_normalize's return: 1 when the vector was scaled, 0 when it was left as it came.
struct normalize_case {
    const char* name;
    vec3 in;
    int answer;
    vec3 out;
};

// Zero, negative zero and NaN return 0 and keep their exact bits; the huge and tiny cases only
// pass because the length is formed in double.
TEST(Vec3Normalize, Cases) {
    const normalize_case cases[] = {
        {"3-4-5", {{3, 4, 0}}, 1, {{0.6f, 0.8f, 0}}},
        {"zero", {{0, 0, 0}}, 0, {{0, 0, 0}}},
        {"negative zero", {{-0.0f, 0, -0.0f}}, 0, {{-0.0f, 0, -0.0f}}},
        {"not a number", {{NaN, 1, 1}}, 0, {{NaN, 1, 1}}},
        // Squares that overflow or underflow a float: the length is double.
        {"huge", {{std::ldexp(3.0f, 70), std::ldexp(4.0f, 70), 0}}, 1, {{0.6f, 0.8f, 0}}},
        {"tiny", {{std::ldexp(3.0f, -80), std::ldexp(-4.0f, -80), 0}}, 1, {{0.6f, -0.8f, 0}}},
        {"axis", {{0, 0, -7}}, 1, {{0, 0, -1}}},
    };
    for (const normalize_case& c : cases) {
        SCOPED_TRACE(c.name);
        vec3 v = c.in;
        EXPECT_EQ(vec3_normalize(v), c.answer);
        EXPECT_TRUE(same_bits(c.out, v));
    }
}

// Renormalising an already normalised vector moves no element by more than 1.2e-7.
TEST(Vec3Normalize, UnitVectorStaysPut) {
    vec3 v{{0.48f, 0.6f, 0.64f}};
    vec3_normalize(v);
    const vec3 again = v;
    vec3_normalize(v);
    EXPECT_TRUE(near(again, v, 1.2e-7));
}

// Element 0 is row 0 of a dotted with column 0 of b: 1*9 + 2*6 + 3*3 = 30.
TEST(Mat3, ProductIsRowTimesColumn) {
    const mat3 a{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const mat3 b{{9, 8, 7, 6, 5, 4, 3, 2, 1}};
    EXPECT_TRUE(same_bits(mat3{{30, 24, 18, 84, 69, 54, 138, 114, 90}}, product(a, b)));
    EXPECT_TRUE(same_bits(a, product(a, identity_mat3())));
    EXPECT_TRUE(same_bits(a, product(identity_mat3(), a)));
}

// The vector multiplies as a column: (1, -1, 2) gives 1 - 2 + 6 = 5, 4 - 5 + 12 = 11, 7 - 8 + 18 =
// 17.
TEST(Mat3, TimesVectorTakesColumns) {
    const mat3 m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    vec3 out;
    mat3_mul_vec3(m, vec3{{1, 0, 0}}, out);
    EXPECT_TRUE(same_bits(vec3{{1, 4, 7}}, out));
    mat3_mul_vec3(m, vec3{{1, -1, 2}}, out);
    EXPECT_TRUE(same_bits(vec3{{5, 11, 17}}, out));
}

// Includes an azimuth near a quarter turn; the result must still be orthonormal to 2e-7.
TEST(Mat3, RotationTimesTransposeIsIdentity) {
    for (const float a : {0.3f, -2.9f, 1.5707963f}) {
        const mat3 r = euler_matrix(a, 0.4f * a, -0.7f * a);
        EXPECT_TRUE(near(identity_mat3(), product(r, transposed(r)), 2e-7));
    }
}

// Row 0 times (1, 1, 1) and row 0 times column 0 both sum 1 + 2^-26 - 1, which only survives if
// the sum stays double until the end.
TEST(Mat3, SumsAreRoundedOnceNotPerProduct) {
    // 1 + 2^-26 - 1 is 2^-26 in double; a float sum would lose it.
    const float tiny = std::ldexp(1.0f, -26);
    const mat3 m{{1, tiny, -1, 0, 0, 0, 0, 0, 0}};
    vec3 out;
    mat3_mul_vec3(m, vec3{{1, 1, 1}}, out);
    EXPECT_EQ(out[0], tiny);
    const mat3 column{{1, 0, 0, 1, 0, 0, 1, 0, 0}};
    EXPECT_EQ(product(m, column)[0], tiny);
    // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24: a float product drops the 2^-24.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    vec3 cross;
    // Element 0 of the cross product is a*a - 1*1, the case the comment above works through.
    vec3_cross(vec3{{0, a, 1}}, vec3{{0, 1, a}}, cross);
    EXPECT_EQ(cross[0], std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24));
}

// (1, 2, 3) x (4, 5, 6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
TEST(Vec3Cross, RightHandedAndAntisymmetric) {
    vec3 out;
    vec3_cross(vec3{{1, 0, 0}}, vec3{{0, 1, 0}}, out);
    EXPECT_TRUE(same_bits(vec3{{0, 0, 1}}, out));
    vec3_cross(vec3{{0, 1, 0}}, vec3{{1, 0, 0}}, out);
    EXPECT_TRUE(same_bits(vec3{{0, 0, -1}}, out));
    vec3_cross(vec3{{1, 2, 3}}, vec3{{4, 5, 6}}, out);
    EXPECT_TRUE(same_bits(vec3{{-3, 6, -3}}, out));
}

// Transposing moves element 2 to element 6, so the NaN payload must arrive there unchanged;
// mat3_identity must overwrite all nine slots, NaNs included.
TEST(Mat3, CopiesAndTransposeKeepBitPatterns) {
    const float payload = std::bit_cast<float>(0x7fc01234u);
    const mat3 m{{-0.0f, 1, payload, 3, 4, 5, 6, -7, 8}};
    EXPECT_TRUE(same_bits(m, transposed(transposed(m))));
    EXPECT_EQ(float_bits(transposed(m)[6]), 0x7fc01234u);
    mat3 copy;
    mat3_copy(m, copy);
    EXPECT_TRUE(same_bits(m, copy));
    const vec3 v{{payload, -0.0f, 1}};
    vec3 vcopy;
    vec3_copy(v, vcopy);
    EXPECT_TRUE(same_bits(v, vcopy));
    mat3 id{{NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}};
    mat3_identity(id);
    EXPECT_TRUE(same_bits(mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, id));
}

}  // namespace
}  // namespace tavrix::test
