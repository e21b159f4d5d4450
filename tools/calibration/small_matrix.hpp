// The few pieces of double-precision linear algebra the calibration fit
// needs: 3-vectors and row-major 3x3 matrices, and the eigen decomposition of
// symmetric matrices (the ellipsoid's 10 x 10 scatter, a 3x3 shape for its
// square root). A few dozen lines each; a general
// linear-algebra package would bring far more than these need.
#pragma once

#include <array>
#include <vector>

namespace tavrix::calib {

using vec3d = std::array<double, 3>;
// Element (r, c) at index 3r + c; vectors multiply as columns.
using mat3d = std::array<double, 9>;

constexpr mat3d IDENTITY3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};

vec3d operator+(const vec3d& a, const vec3d& b);
vec3d operator-(const vec3d& a, const vec3d& b);
vec3d operator*(double k, const vec3d& a);
double dot(const vec3d& a, const vec3d& b);
vec3d cross(const vec3d& a, const vec3d& b);
double norm(const vec3d& a);

vec3d multiply(const mat3d& m, const vec3d& v);
mat3d multiply(const mat3d& a, const mat3d& b);
mat3d transpose(const mat3d& m);
double determinant(const mat3d& m);
// False for a matrix whose determinant is not a finite number away from 0.
bool invert(const mat3d& m, mat3d& out);

// A symmetric matrix as V diag(values) V^T, the columns of V its unit
// eigenvectors (Jacobi rotations; exact to rounding for 3x3).
struct symmetric_eigen {
    vec3d values;
    mat3d vectors;
};
symmetric_eigen eigen_symmetric(const mat3d& m);
// V diag(f(values)) V^T.
mat3d from_eigen(const symmetric_eigen& e, const vec3d& values);

// The eigen decomposition of a symmetric n x n matrix (row-major): the
// eigenvalues in no particular order, the eigenvectors as the columns of
// `vectors` (cyclic Jacobi).
void eigen_symmetric_n(std::vector<double> a, int n, std::vector<double>& values, std::vector<double>& vectors);

}  // namespace tavrix::calib
