// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Orientations of the simulated unit in double precision, in the library's
// Euler convention: the matrix of (azimuth, elevation, roll) is
// Rx(roll) * Ry(elevation) * Rz(azimuth) and maps reference coordinates to
// sensor coordinates.
#pragma once

#include <array>

#include "geometry/angle_units.hpp"
#include "geometry/quaternion.hpp"

namespace tavrix::geometry {

// Radians.
struct pose {
    double azimuth = 0;
    double elevation = 0;
    double roll = 0;
};

// Angular velocity of the body about its own (sensor) axes, rad/s.
struct body_rates {
    double x = 0;
    double y = 0;
    double z = 0;

    // The rate about axis 0..2.
    double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
};

// Row-major, element (r, c) at index 3r + c.
using matrix3 = std::array<double, 9>;

pose pose_degrees(double azimuth, double elevation, double roll);
matrix3 pose_matrix(const pose& p);
vector3 multiply(const matrix3& m, const vector3& v);
// The rotation angle (0..pi) that separates two orientation matrices;
// tolerant of matrices that are rotations only to a few parts in 10^5.
double angle_between(const matrix3& a, const matrix3& b);

// Body rates of a unit whose Euler angles change at `rate` (each component
// the time derivative of the matching angle) while it is at `at`.
body_rates body_rates_from_euler_rates(const pose& at, const pose& rate);

// The angles of an orientation matrix in the convention above (elevation
// within +-pi/2, clamped against rounding).
pose pose_of(const matrix3& m);

// The orientation matrix of a unit quaternion (scalar first) that turns
// reference coordinates into sensor coordinates.
matrix3 quaternion_matrix(double q0, double q1, double q2, double q3);

// Into (-pi, pi].
double wrap_angle(double radians);

}  // namespace tavrix::geometry
