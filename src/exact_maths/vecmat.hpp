// 3-vectors and row-major 3x3 matrices of floats, and their operations.
//
// Products and sums are formed in double and rounded once per stored element.
// Outputs of transpose, mul_vec3, mul and cross must not alias an input.
//
// Every processing pass runs these dozens of times, so they are defined here
// where each caller can inline them.
#pragma once

#include <cmath>

#include "exact_maths/numeric.hpp"

namespace tavrix {

struct vec3 {
    float v[3];
    constexpr float& operator[](int i) { return v[i]; }
    constexpr const float& operator[](int i) const { return v[i]; }
};

// Element (r, c) at index 3r + c; vectors multiply as columns.
struct mat3 {
    float m[9];
    constexpr float& operator[](int i) { return m[i]; }
    constexpr const float& operator[](int i) const { return m[i]; }
};

// Answers 0, leaving v alone, for a zero length or one that is not a number.
inline int vec3_normalize(vec3& v) {
    const double length = std::sqrt((double(v[0]) * v[0] + double(v[1]) * v[1]) + double(v[2]) * v[2]);
    if (!(length > 0.0)) {
        return 0;
    }
    v[0] = store_float(v[0] / length);
    v[1] = store_float(v[1] / length);
    v[2] = store_float(v[2] / length);
    return 1;
}

inline void mat3_transpose(const mat3& src, mat3& dst) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            dst[3 * c + r] = src[3 * r + c];
        }
    }
}

inline void mat3_mul_vec3(const mat3& m, const vec3& v, vec3& out) {
    for (int r = 0; r < 3; ++r) {
        out[r] = store_float(double(m[3 * r]) * v[0] + double(m[3 * r + 1]) * v[1] + double(m[3 * r + 2]) * v[2]);
    }
}

inline void mat3_mul(const mat3& a, const mat3& b, mat3& out) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[3 * r + c] = store_float(double(a[3 * r]) * b[c] + double(a[3 * r + 1]) * b[3 + c] +
                                         double(a[3 * r + 2]) * b[6 + c]);
        }
    }
}

inline void mat3_copy(const mat3& src, mat3& dst) { dst = src; }

inline void vec3_copy(const vec3& src, vec3& dst) { dst = src; }

inline void mat3_identity(mat3& m) { m = mat3{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}}; }

inline void vec3_cross(const vec3& a, const vec3& b, vec3& out) {
    out[0] = store_float(double(a[1]) * b[2] - double(a[2]) * b[1]);
    out[1] = store_float(double(a[2]) * b[0] - double(a[0]) * b[2]);
    out[2] = store_float(double(a[0]) * b[1] - double(a[1]) * b[0]);
}

}  // namespace tavrix
