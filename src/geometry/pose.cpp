// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "geometry/pose.hpp"

#include <algorithm>
#include <cmath>

namespace tavrix::geometry {

pose pose_degrees(double azimuth, double elevation, double roll) {
    return {azimuth / DEGREES_PER_RADIAN, elevation / DEGREES_PER_RADIAN, roll / DEGREES_PER_RADIAN};
}

matrix3 pose_matrix(const pose& p) {
    const double s1 = std::sin(p.azimuth), c1 = std::cos(p.azimuth);
    const double s2 = std::sin(p.elevation), c2 = std::cos(p.elevation);
    const double s3 = std::sin(p.roll), c3 = std::cos(p.roll);
    return {
        c1 * c2,
        s1 * c2,
        -s2,
        c1 * s2 * s3 - s1 * c3,
        s1 * s2 * s3 + c1 * c3,
        c2 * s3,
        c1 * s2 * c3 + s1 * s3,
        s1 * s2 * c3 - c1 * s3,
        c2 * c3,
    };
}

vector3 multiply(const matrix3& m, const vector3& v) {
    return {
        m[0] * v.x + m[1] * v.y + m[2] * v.z,
        m[3] * v.x + m[4] * v.y + m[5] * v.z,
        m[6] * v.x + m[7] * v.y + m[8] * v.z,
    };
}

double angle_between(const matrix3& a, const matrix3& b) {
    // P = A * transpose(B). Its antisymmetric part gives the sine and its
    // trace the cosine: together they stay accurate near 0 even for a matrix
    // shrunk a little by fixed-point truncation, where the arc cosine of the
    // trace alone would turn 3e-5 of shrinkage into half a degree.
    matrix3 p{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            p[3 * r + c] = a[3 * r] * b[3 * c] + a[3 * r + 1] * b[3 * c + 1] + a[3 * r + 2] * b[3 * c + 2];
        }
    }
    const double x = p[7] - p[5], y = p[2] - p[6], z = p[3] - p[1];
    const double sine = 0.5 * std::sqrt(x * x + y * y + z * z);
    const double cosine = 0.5 * (p[0] + p[4] + p[8] - 1.0);
    return std::atan2(sine, cosine);
}

body_rates body_rates_from_euler_rates(const pose& at, const pose& rate) {
    const double se = std::sin(at.elevation), ce = std::cos(at.elevation);
    const double sr = std::sin(at.roll), cr = std::cos(at.roll);
    return {
        rate.roll - rate.azimuth * se,
        rate.elevation * cr + rate.azimuth * ce * sr,
        -rate.elevation * sr + rate.azimuth * ce * cr,
    };
}

double wrap_angle(double radians) {
    double wrapped = std::fmod(radians, TURN);
    if (wrapped > HALF_TURN) {
        wrapped -= TURN;
    } else if (wrapped <= -HALF_TURN) {
        wrapped += TURN;
    }
    return wrapped;
}

pose pose_of(const matrix3& m) {
    return {std::atan2(m[1], m[0]), std::asin(std::clamp(-m[2], -1.0, 1.0)), std::atan2(m[5], m[8])};
}

matrix3 quaternion_matrix(double q0, double q1, double q2, double q3) {
    return {
        q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3,
        2 * (q1 * q2 - q0 * q3),
        2 * (q1 * q3 + q0 * q2),
        2 * (q1 * q2 + q0 * q3),
        q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3,
        2 * (q2 * q3 - q0 * q1),
        2 * (q1 * q3 - q0 * q2),
        2 * (q2 * q3 + q0 * q1),
        q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3,
    };
}

}  // namespace tavrix::geometry
