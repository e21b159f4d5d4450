// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Comparisons of floats, vectors and matrices for the tests: bit for bit
// (which tells -0.0 from 0.0 and compares NaN with itself) or within a
// tolerance, naming the first element that differs; and value-returning
// rotation helpers for fixtures.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "exact_maths/euler.hpp"
#include "exact_maths/vecmat.hpp"

namespace tavrix::test {

// These are float NaN and infinity for fixtures; under same_bits a NaN compares equal to a NaN
// with the same bits.
inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float INF = std::numeric_limits<float>::infinity();

// Returns the float's raw 32 bits: 0.0f is 0 and -0.0f is 0x80000000, so bit equality tells them
// apart.
inline std::uint32_t float_bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Stops at the first element whose bits differ and reports its index, both values and both bit
// patterns in hex. std::dec switches back to decimal before the actual value is printed.
inline ::testing::AssertionResult same_floats(const float* expected, const float* actual, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (float_bits(expected[i]) != float_bits(actual[i])) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": expected " << expected[i] << " (0x" << std::hex << float_bits(expected[i])
                   << "), got " << std::dec << actual[i] << " (0x" << std::hex << float_bits(actual[i]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near_floats(const float* expected, const float* actual, std::size_t count,
                                              double tolerance) {
    for (std::size_t i = 0; i < count; ++i) {
        // The check is written as a negated <= so that a NaN on either side fails. The difference
        // is taken in double.
        if (!(std::fabs(double(expected[i]) - actual[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "element " << i << ": expected " << expected[i] << ", got "
                                                 << actual[i] << " (tolerance " << tolerance << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A mat3 is compared as the 9 floats in m and a vec3 as the 3 in v, in storage order.
inline ::testing::AssertionResult same_bits(const mat3& expected, const mat3& actual) {
    return same_floats(expected.m, actual.m, 9);
}
inline ::testing::AssertionResult same_bits(const vec3& expected, const vec3& actual) {
    return same_floats(expected.v, actual.v, 3);
}
inline ::testing::AssertionResult near(const mat3& expected, const mat3& actual, double tolerance) {
    return near_floats(expected.m, actual.m, 9, tolerance);
}
inline ::testing::AssertionResult near(const vec3& expected, const vec3& actual, double tolerance) {
    return near_floats(expected.v, actual.v, 3, tolerance);
}

// IDENTITY has ones at positions 0, 4 and 8, which is the identity whichever way rows and columns
// are stored.
inline constexpr mat3 IDENTITY{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Value-returning forms of the library's operations, for building fixtures
// and expected values.
inline mat3 euler_matrix(float azimuth, float elevation, float roll) {
    // Each helper runs the library's out-parameter form into a local and returns it, so expected
    // values can be built inline.
    mat3 m;
    euler_to_mat3(azimuth, elevation, roll, m);
    return m;
}
inline mat3 product(const mat3& a, const mat3& b) {
    mat3 out;
    mat3_mul(a, b, out);
    return out;
}
inline mat3 transposed(const mat3& m) {
    mat3 out;
    mat3_transpose(m, out);
    return out;
}
inline vec3 euler_angles(const mat3& m) {
    vec3 angles;
    mat3_to_euler(m, angles[0], angles[1], angles[2]);
    return angles;
}

}  // namespace tavrix::test
