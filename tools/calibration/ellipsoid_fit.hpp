// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The ellipsoid through a cloud of field readings, and the symmetric
// correction that maps it onto a sphere.
//
// A sensor with hard-iron offset c and soft-iron distortion reads x with
//   (x - c)^T S (x - c) = 1
// for every direction of a field of constant strength (S symmetric positive
// definite). Written out, that is the quadric
//   a x^2 + b y^2 + c z^2 + 2d xy + 2e xz + 2f yz + 2g x + 2h y + 2i z + j = 0,
// linear in p = (a..j). With the design vector
//   u(x) = (x^2, y^2, z^2, 2xy, 2xz, 2yz, 2x, 2y, 2z, 1)
// every reading gives u(x)^T p = 0 (up to noise), so p minimises p^T D p with
// the scatter D = sum u(x) u(x)^T. D is a sum, so a recording of any length
// needs only its 55 distinct elements. p is fixed up to scale; the trace
// constraint a + b + c = 1 (never 0 for an ellipsoid, and unchanged by a
// rotation of the axes) removes the scale: D p = lambda t, t = (1,1,1,0,..,0),
// so p is D^-1 t, rescaled.
//
// From p: A = [[a d e] [d b f] [e f c]], q = (g h i); the centre is
// c = -A^-1 q and, with k = c^T A c - j, the shape is S = A / k. A reading
// lies on an ellipsoid only when S is positive definite.
//
// The correction is C = r * S^(1/2), the symmetric square root through the
// eigen decomposition S = V diag(l) V^T: C = V diag(r sqrt(l)) V^T. Then
// |C (x - c)| = r for every reading: the field has strength r in the
// corrected units. C is symmetric, so it stretches along the ellipsoid's axes
// and turns nothing: the sensor axes keep their orientation and only the
// distortion is removed. For r, the radius of the sphere of the ellipsoid's
// volume, r = det(S)^(-1/6), keeps the field's strength in the units the
// readings came in (det C = 1); for gravity, r is 1 g.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "calibration/small_matrix.hpp"

namespace tavrix::calib {

// The scatter of the design vectors. Readings are scaled by `scale` (fixed by
// the first reading, so that the sums stay near 1 whatever the units).
struct quadric_sums {
    std::array<double, 100> scatter{};  // row-major 10 x 10
    double weight = 0;
    double scale = 0;
};

void add_reading(quadric_sums& sums, const vec3d& x, double weight = 1.0);

struct ellipsoid {
    vec3d center{};
    mat3d shape{};  // (x - center)^T shape (x - center) = 1 on the surface
};

// The fitted ellipsoid, or nothing with `why` when the readings do not
// determine one (too few directions) or their quadric is not an ellipsoid.
std::optional<ellipsoid> fit_ellipsoid(const quadric_sums& sums, std::string& why);

// r = det(shape)^(-1/6).
double volume_radius(const ellipsoid& e);

// C = radius * shape^(1/2): |C (x - center)| = radius on the ellipsoid.
mat3d sphere_correction(const ellipsoid& e, double radius);

}  // namespace tavrix::calib
