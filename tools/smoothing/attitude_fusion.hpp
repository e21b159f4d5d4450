// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// An orientation with the covariance of its error, and the combination of two
// independent ones: the forward and the backward filter's estimates of the
// same instant.
#pragma once

#include "geometry/quaternion.hpp"

namespace tavrix::tool {

// The error is a small turn in sensor axes: truth = orientation * turn(error).
struct attitude_estimate {
    geometry::quaternion orientation;  // sensor to field
    double covariance[3][3];           // rad^2
};

// The estimate both carry, each weighted by the inverse of its covariance.
// False (and `out` untouched) when the two covariances cannot be combined.
bool fuse_attitudes(const attitude_estimate& a, const attitude_estimate& b, attitude_estimate& out);

// The 1-sigma total error, radians: the root of the covariance's trace.
double total_sigma(const attitude_estimate& e);

}  // namespace tavrix::tool
