// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Vectors, unit quaternions and rotation matrices in double precision, for
// the Kalman estimator, the simulator, the tools and the tests. Quaternions
// are scalar first, q = (w, x, y, z). (The classic chain's bit-exact float
// maths is exact_maths/, apart from this.)
#pragma once

#include <cmath>
#include <cstddef>

namespace tavrix::geometry {

struct vector3 {
    double x, y, z;

    // Components by index 0..2, for loops over the axes.
    double& operator[](std::size_t i) { return i == 0 ? x : i == 1 ? y : z; }
    double operator[](std::size_t i) const { return i == 0 ? x : i == 1 ? y : z; }
};

struct quaternion {
    double w, x, y, z;
};

// Row-major rotation matrix.
struct rotation {
    double m[9];
};

inline vector3 operator+(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vector3 operator-(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vector3 operator*(double s, const vector3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double norm(const vector3& a) { return std::sqrt(dot(a, a)); }
inline vector3 cross(const vector3& a, const vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline quaternion multiply(const quaternion& a, const quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

inline quaternion normalized(const quaternion& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// The angle of the rotation between two orientations, in radians.
inline double angle_between(const quaternion& a, const quaternion& b) {
    const double d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(std::fmin(d, 1.0));
}

// The turn by the rotation vector v (radians along its axis).
inline quaternion rotation_quaternion(const vector3& v) {
    const double angle = norm(v);
    if (angle < 1e-9) {
        return normalized({1.0, 0.5 * v.x, 0.5 * v.y, 0.5 * v.z});
    }
    const double s = std::sin(0.5 * angle) / angle;
    return {std::cos(0.5 * angle), s * v.x, s * v.y, s * v.z};
}

inline rotation rotation_of(const quaternion& q) {
    const double ww = q.w * q.w, xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {{ww + xx - yy - zz, 2 * (xy - wz), 2 * (xz + wy), 2 * (xy + wz), ww - xx + yy - zz, 2 * (yz - wx),
             2 * (xz - wy), 2 * (yz + wx), ww - xx - yy + zz}};
}

// R v (sensor to field) and R^T v (field to sensor).
inline vector3 apply(const rotation& r, const vector3& v) {
    return {r.m[0] * v.x + r.m[1] * v.y + r.m[2] * v.z, r.m[3] * v.x + r.m[4] * v.y + r.m[5] * v.z,
            r.m[6] * v.x + r.m[7] * v.y + r.m[8] * v.z};
}
inline vector3 apply_transposed(const rotation& r, const vector3& v) {
    return {r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z, r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
            r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z};
}

// The quaternion of a rotation matrix (Shepperd's method), w >= 0.
inline quaternion quaternion_of(const rotation& r) {
    const double* m = r.m;
    const double trace = m[0] + m[4] + m[8];
    quaternion q;
    if (trace > 0) {
        const double s = 2.0 * std::sqrt(1.0 + trace);
        q = {0.25 * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s};
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const double s = 2.0 * std::sqrt(1.0 + m[0] - m[4] - m[8]);
        q = {(m[7] - m[5]) / s, 0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s};
    } else if (m[4] > m[8]) {
        const double s = 2.0 * std::sqrt(1.0 + m[4] - m[0] - m[8]);
        q = {(m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m[8] - m[0] - m[4]);
        q = {(m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s};
    }
    if (q.w < 0) {
        q = {-q.w, -q.x, -q.y, -q.z};
    }
    return normalized(q);
}

}  // namespace tavrix::geometry
