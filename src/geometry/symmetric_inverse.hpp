// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The inverse of a symmetric 3x3 matrix by cofactors, for the Kalman
// estimator's innovation covariances and the offline fusion of two attitudes.
#pragma once

#include <cmath>

namespace tavrix::geometry {

// False when S is not positive definite enough to invert (or not finite).
inline bool invert_symmetric(const double (&s)[3][3], double (&inv)[3][3]) {
    const double c00 = s[1][1] * s[2][2] - s[1][2] * s[2][1];
    const double c01 = s[1][2] * s[2][0] - s[1][0] * s[2][2];
    const double c02 = s[1][0] * s[2][1] - s[1][1] * s[2][0];
    const double det = s[0][0] * c00 + s[0][1] * c01 + s[0][2] * c02;
    if (!(det > 0.0) || !std::isfinite(det)) {
        return false;
    }
    inv[0][0] = c00 / det;
    inv[0][1] = (s[0][2] * s[2][1] - s[0][1] * s[2][2]) / det;
    inv[0][2] = (s[0][1] * s[1][2] - s[0][2] * s[1][1]) / det;
    inv[1][0] = c01 / det;
    inv[1][1] = (s[0][0] * s[2][2] - s[0][2] * s[2][0]) / det;
    inv[1][2] = (s[0][2] * s[1][0] - s[0][0] * s[1][2]) / det;
    inv[2][0] = c02 / det;
    inv[2][1] = (s[0][1] * s[2][0] - s[0][0] * s[2][1]) / det;
    inv[2][2] = (s[0][0] * s[1][1] - s[0][1] * s[1][0]) / det;
    return true;
}

}  // namespace tavrix::geometry
