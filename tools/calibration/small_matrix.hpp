// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What the calibration fit needs beyond the shared double-precision geometry
// (its vectors, row-major 3x3 matrices and their basic operations): matrix
// products, inverse and determinant, and the eigen decomposition of symmetric
// matrices (the ellipsoid's 10 x 10 scatter, a 3x3 shape for its square
// root). A few dozen lines each; a general linear-algebra package would bring
// far more than these need.
#pragma once

#include <array>
#include <vector>

#include "geometry/pose.hpp"

namespace tavrix::calib {

using vec3d = geometry::vector3;
// Element (r, c) at index 3r + c; vectors multiply as columns.
using mat3d = geometry::matrix3;

constexpr mat3d IDENTITY3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};

using geometry::cross;
using geometry::dot;
using geometry::norm;
using geometry::operator+;
using geometry::operator-;
using geometry::operator*;
using geometry::multiply;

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
