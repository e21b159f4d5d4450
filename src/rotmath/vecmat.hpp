// 3-vectors and row-major 3x3 matrices of floats, and their operations.
//
// Products and sums are formed in double and rounded once per stored element.
// Outputs of transpose, mul_vec3, mul and cross must not alias an input.
#pragma once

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

int vec3_normalize(vec3& v);
int mat3_transpose(const mat3& src, mat3& dst);
int mat3_mul_vec3(const mat3& m, const vec3& v, vec3& out);
int mat3_mul(const mat3& a, const mat3& b, mat3& out);
int mat3_copy(const mat3& src, mat3& dst);
int vec3_copy(const vec3& src, vec3& dst);
int mat3_identity(mat3& m);
int vec3_cross(const vec3& a, const vec3& b, vec3& out);

}  // namespace tavrix
