// The one Euler convention (azimuth, elevation, roll) and guarded inverse
// trigonometry.
//
// The matrix of (a, e, r) is Rx(r) * Ry(e) * Rz(a): it maps reference
// coordinates to sensor coordinates.
#pragma once

#include <cmath>

#include "exact_maths/vecmat.hpp"

namespace tavrix {

void euler_to_mat3(float azimuth, float elevation, float roll, mat3& out);

// The sine and cosine of one angle, in double. A pass needs the pair of some
// angles more than once; computing it once gives the same bits for less.
struct angle_trig {
    double sin;
    double cos;
};

// sin(+-0) is +-0 and cos(+-0) is 1 exactly: a zero angle needs no call.
inline angle_trig trig_of(float angle) {
    if (angle == 0.0f) {
        return {double(angle), 1.0};
    }
    return {std::sin(double(angle)), std::cos(double(angle))};
}

// euler_to_mat3 from the sines and cosines of the three angles.
void euler_to_mat3(const angle_trig& azimuth, const angle_trig& elevation, const angle_trig& roll, mat3& out);
void mat3_to_euler(const mat3& m, float& azimuth, float& elevation, float& roll);

// Arcsine whose argument is clamped: at or beyond +-1 (or NaN) it answers
// +-1.57079625 instead of a domain error.
double guarded_asin(float x);
// atan2 with the zero abscissa answered by constants.
double guarded_atan2(float y, float x);
// 1, 0 or -1; both zeros give 0, NaN gives -1.
int sign_of(float x);

}  // namespace tavrix
