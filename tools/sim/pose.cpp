/*
 * Simulator kinematics: converts azimuth, elevation and roll poses from degrees to radians, builds
 * a pose's rotation matrix, applies a matrix to a vector, measures the angle between two
 * rotations, maps Euler angle rates to body rates and wraps angles. Matrices are nine doubles in
 * row-major order, as multiply reads them.
 */
#include "sim/pose.hpp"

#include <cmath>

namespace tavrix::sim {

pose pose_degrees(double azimuth, double elevation, double roll) {
    return {azimuth / DEGREES_PER_RADIAN, elevation / DEGREES_PER_RADIAN, roll / DEGREES_PER_RADIAN};
}

// Azimuth, elevation and roll are applied as yaw, pitch and roll. A zero pose gives the identity,
// and an elevation of 90 degrees makes the first row (0, 0, -1).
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
        m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
        m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
        m[6] * v[0] + m[7] * v[1] + m[8] * v[2],
    };
}

// For rotations, the rotation angle is acos((trace - 1) / 2). The clamp keeps rounding from
// pushing acos outside its domain. Identical matrices give a trace of 3 and an angle of 0.
double angle_between(const matrix3& a, const matrix3& b) {
    // trace(A * transpose(B)) is the sum of the element-wise products.
    double trace = 0;
    for (int i = 0; i < 9; ++i) {
        trace += a[i] * b[i];
    }
    const double c = (trace - 1.0) * 0.5;
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}

// Body x takes the roll rate less the azimuth rate times sin(elevation). The result depends on
// elevation and roll but not on azimuth.
body_rates body_rates_from_euler_rates(const pose& at, const pose& rate) {
    const double se = std::sin(at.elevation), ce = std::cos(at.elevation);
    const double sr = std::sin(at.roll), cr = std::cos(at.roll);
    return {
        rate.roll - rate.azimuth * se,
        rate.elevation * cr + rate.azimuth * ce * sr,
        -rate.elevation * sr + rate.azimuth * ce * cr,
    };
}

// The result lies in (-pi, pi]: 3pi/2 becomes -pi/2, and -pi becomes pi.
double wrap_angle(double radians) {
    constexpr double TURN = 6.283185307179586;
    constexpr double HALF_TURN = 3.141592653589793;
    double wrapped = std::fmod(radians, TURN);
    if (wrapped > HALF_TURN) {
        wrapped -= TURN;
    } else if (wrapped <= -HALF_TURN) {
        wrapped += TURN;
    }
    return wrapped;
}

}  // namespace tavrix::sim
