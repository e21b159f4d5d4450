// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/ellipsoid_fit.hpp"

#include <cmath>
#include <vector>

namespace tavrix::calib {

namespace {

// Below this share of the scatter's largest eigenvalue, a second eigenvalue
// leaves the quadric undetermined.
constexpr double UNDETERMINED = 1e-6;

// The factors of 2 on the cross and linear terms match the quadric's coefficients, so p's entries
// are a..j as they stand.
std::array<double, 10> design(const vec3d& x) {
    return {x[0] * x[0],     x[1] * x[1], x[2] * x[2], 2 * x[0] * x[1], 2 * x[0] * x[2],
            2 * x[1] * x[2], 2 * x[0],    2 * x[1],    2 * x[2],        1.0};
}

}  // namespace

void add_reading(quadric_sums& sums, const vec3d& x, double weight) {
    // The first reading with a finite nonzero length fixes the scale: length 50 gives 0.02,
    // mapping that reading to length 1; readings before it that are zero or not finite are
    // skipped.
    if (sums.scale == 0) {
        const double length = norm(x);
        if (!(length > 0) || !std::isfinite(length)) {
            return;
        }
        sums.scale = 1.0 / length;
    }
    const std::array<double, 10> u = design(sums.scale * x);
    // Only the upper triangle (c >= r) is summed: the 55 distinct elements of the symmetric
    // scatter.
    for (int r = 0; r < 10; ++r) {
        for (int c = r; c < 10; ++c) {
            sums.scatter[10 * r + c] += weight * u[r] * u[c];
        }
    }
    sums.weight += weight;
}

std::optional<ellipsoid> fit_ellipsoid(const quadric_sums& sums, std::string& why) {
    // Ten unknowns, so fewer than 10 units of weight cannot fix them.
    if (sums.weight < 10 || sums.scale == 0) {
        why = "too few readings";
        return std::nullopt;
    }
    std::vector<double> d(100);
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            // Mirrors the upper triangle into a full symmetric matrix for the eigen decomposition.
            d[10 * r + c] = r <= c ? sums.scatter[10 * r + c] : sums.scatter[10 * c + r];
        }
    }
    std::vector<double> values;
    std::vector<double> vectors;
    eigen_symmetric_n(d, 10, values, vectors);
    // p is the eigenvector of the smallest eigenvalue, the unit vector that minimises p^T D p; its
    // scale and sign are removed by dividing by k below.
    int smallest = 0;
    double largest = 0;
    for (int i = 0; i < 10; ++i) {
        smallest = values[std::size_t(i)] < values[std::size_t(smallest)] ? i : smallest;
        largest = std::fmax(largest, values[std::size_t(i)]);
    }
    // A second direction nearly as flat as the best one: the readings fit a
    // whole family of quadrics (all in one plane, or a band around one axis).
    for (int i = 0; i < 10; ++i) {
        // Written as not-greater so that a NaN eigenvalue also refuses the fit.
        if (i != smallest && !(values[std::size_t(i)] > UNDETERMINED * largest)) {
            why = "the readings do not determine an ellipsoid: they lie in too few directions";
            return std::nullopt;
        }
    }
    std::vector<double> p(10);
    for (int i = 0; i < 10; ++i) {
        // Eigenvectors are stored as columns of a row-major 10 x 10, so column `smallest` is read
        // down its rows.
        p[std::size_t(i)] = vectors[std::size_t(10 * i + smallest)];
    }
    const mat3d a = {p[0], p[3], p[4], p[3], p[1], p[5], p[4], p[5], p[2]};
    mat3d a_inverse;
    if (!invert(a, a_inverse)) {
        why = "the readings' quadric has no centre";
        return std::nullopt;
    }
    const vec3d center = -1.0 * multiply(a_inverse, vec3d{p[6], p[7], p[8]});
    // Flipping p's sign flips k with it, so shape = A / k is the same for p and -p.
    const double k = dot(center, multiply(a, center)) - p[9];
    ellipsoid e;
    for (int i = 0; i < 9; ++i) {
        e.shape[i] = a[i] / k;
    }
    const symmetric_eigen eig = eigen_symmetric(e.shape);
    // All three eigenvalues must be positive: a hyperboloid, or a k of the wrong sign, fails here.
    if (!(eig.values[0] > 0 && eig.values[1] > 0 && eig.values[2] > 0) || !std::isfinite(k)) {
        why = "the readings do not lie on an ellipsoid";
        return std::nullopt;
    }
    // Back to the readings' own units.
    e.center = (1.0 / sums.scale) * center;
    for (double& s : e.shape) {
        s *= sums.scale * sums.scale;
    }
    return e;
}

// The semi-axes are 1/sqrt of the shape's eigenvalues, so the volume goes as det^-1/2 and the
// equal-volume sphere's radius as det^-1/6: shape diag(1/4, 1/4, 1/4) gives radius 2.
double volume_radius(const ellipsoid& e) { return std::pow(determinant(e.shape), -1.0 / 6.0); }

// Each eigenvalue l becomes r sqrt(l) on the same eigenvectors, so C is symmetric and maps each
// semi-axis 1/sqrt(l) to length r.
mat3d sphere_correction(const ellipsoid& e, double radius) {
    const symmetric_eigen eig = eigen_symmetric(e.shape);
    const vec3d roots = {radius * std::sqrt(eig.values[0]), radius * std::sqrt(eig.values[1]),
                         radius * std::sqrt(eig.values[2])};
    return from_eigen(eig, roots);
}

}  // namespace tavrix::calib
