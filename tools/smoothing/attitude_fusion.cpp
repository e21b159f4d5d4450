// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "smoothing/attitude_fusion.hpp"

#include <cmath>

#include "geometry/symmetric_inverse.hpp"

namespace tavrix::tool {

namespace {

using geometry::quaternion;
using geometry::vector3;

// The rotation vector of a unit quaternion, the shorter way round.
vector3 rotation_vector(quaternion q) {
    // q and -q are the same rotation; making w non-negative keeps the angle at most pi.
    if (q.w < 0.0) {
        q = {-q.w, -q.x, -q.y, -q.z};
    }
    const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // The angle is 2 atan2(s, w), divided by s to scale the axis; near the identity that ratio
    // tends to 2, which avoids 0/0.
    const double scale = s < 1e-12 ? 2.0 : 2.0 * std::atan2(s, q.w) / s;
    return {scale * q.x, scale * q.y, scale * q.z};
}

}  // namespace

bool fuse_attitudes(const attitude_estimate& a, const attitude_estimate& b, attitude_estimate& out) {
    // b's orientation and covariance seen from a's sensor axes: b = a * d.
    const quaternion d =
        geometry::multiply({a.orientation.w, -a.orientation.x, -a.orientation.y, -a.orientation.z}, b.orientation);
    const vector3 offset = rotation_vector(d);
    const geometry::rotation r = geometry::rotation_of(d);
    double pb[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                for (int l = 0; l < 3; ++l) {
                    // Pb' = R Pb R^T rotates b's covariance into a's axes.
                    sum += r.m[3 * i + k] * b.covariance[k][l] * r.m[3 * j + l];
                }
            }
            pb[i][j] = sum;
        }
    }
    // Gain K = Pa (Pa + Pb)^-1; the combination is a * turn(K offset) with
    // covariance Pa - K Pa, which is (Pa^-1 + Pb^-1)^-1.
    double s[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            s[i][j] = a.covariance[i][j] + pb[i][j];
        }
    }
    double inv[3][3];
    // Fails when Pa + Pb cannot be inverted, leaving `out` untouched.
    if (!geometry::invert_symmetric(s, inv)) {
        return false;
    }
    double k[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // K = Pa (Pa + Pb)^-1, row by column.
            k[i][j] = a.covariance[i][0] * inv[0][j] + a.covariance[i][1] * inv[1][j] + a.covariance[i][2] * inv[2][j];
        }
    }
    const vector3 turn = {k[0][0] * offset.x + k[0][1] * offset.y + k[0][2] * offset.z,
                          k[1][0] * offset.x + k[1][1] * offset.y + k[1][2] * offset.z,
                          k[2][0] * offset.x + k[2][1] * offset.y + k[2][2] * offset.z};
    attitude_estimate fused;
    // Equal covariances give K = I/2, so the result lies halfway along the offset; a zero Pb gives
    // K = I, and the result is b.
    fused.orientation = geometry::normalized(geometry::multiply(a.orientation, geometry::rotation_quaternion(turn)));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            fused.covariance[i][j] = a.covariance[i][j] - (k[i][0] * a.covariance[0][j] + k[i][1] * a.covariance[1][j] +
                                                           k[i][2] * a.covariance[2][j]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            // Averaging the mirrored entries restores the exact symmetry that rounding can break.
            const double mean = 0.5 * (fused.covariance[i][j] + fused.covariance[j][i]);
            fused.covariance[i][j] = mean;
            fused.covariance[j][i] = mean;
        }
    }
    const quaternion& q = fused.orientation;
    // A NaN trace fails the >= 0 test, so non-finite or negative results are rejected and `out` is
    // written only on success.
    if (!std::isfinite(q.w + q.x + q.y + q.z) || !(total_sigma(fused) >= 0.0) || !std::isfinite(total_sigma(fused))) {
        return false;
    }
    out = fused;
    return true;
}

double total_sigma(const attitude_estimate& e) {
    // The square root of the trace combines the three axes' variances into a single angle spread.
    return std::sqrt(e.covariance[0][0] + e.covariance[1][1] + e.covariance[2][2]);
}

}  // namespace tavrix::tool
