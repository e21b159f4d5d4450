// The simulator's double-precision orientations follow the library's Euler
// convention, and its body rates are those of the moving matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "exact_maths/euler.hpp"
#include "geometry/pose.hpp"

namespace tavrix::geometry {
namespace {

struct pose_rate_case {
    pose at;    // degrees
    pose rate;  // degrees per second
};

constexpr pose_rate_case CASES[] = {
    {{0, 0, 0}, {30, 0, 0}},         {{40, 10, -5}, {0, 20, 0}},  {{-150, 45, 120}, {10, -15, 25}},
    {{170, -60, -170}, {-90, 5, 0}}, {{90, 85, 0}, {45, 0, -10}}, {{-45, -88, 30}, {5, 5, 5}},
};

pose in_radians(const pose& degrees) { return pose_degrees(degrees.azimuth, degrees.elevation, degrees.roll); }

TEST(Pose, MatrixIsTheLibrarysEulerMatrix) {
    for (const pose_rate_case& c : CASES) {
        const pose p = in_radians(c.at);
        mat3 library;
        euler_to_mat3(float(p.azimuth), float(p.elevation), float(p.roll), library);
        const matrix3 ours = pose_matrix(p);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(ours[std::size_t(i)], library[i], 1e-6) << "element " << i;
        }
    }
}

// With M mapping reference to sensor axes, dM/dt = -[w x] M for the body
// rate w in sensor axes.
TEST(Pose, BodyRatesAreThoseOfTheMovingMatrix) {
    constexpr double h = 1e-6;
    for (const pose_rate_case& c : CASES) {
        const pose at = in_radians(c.at);
        const pose rate = in_radians(c.rate);
        const pose before{at.azimuth - h * rate.azimuth, at.elevation - h * rate.elevation, at.roll - h * rate.roll};
        const pose after{at.azimuth + h * rate.azimuth, at.elevation + h * rate.elevation, at.roll + h * rate.roll};
        const matrix3 m0 = pose_matrix(before), m1 = pose_matrix(after), m = pose_matrix(at);
        // W = -(dM/dt) * transpose(M) = [w x]
        matrix3 w{};
        for (int r = 0; r < 3; ++r) {
            for (int col = 0; col < 3; ++col) {
                for (int k = 0; k < 3; ++k) {
                    w[3 * r + col] -= (m1[3 * r + k] - m0[3 * r + k]) / (2 * h) * m[3 * col + k];
                }
            }
        }
        const body_rates b = body_rates_from_euler_rates(at, rate);
        EXPECT_NEAR(b.x, w[7], 1e-6);
        EXPECT_NEAR(b.y, w[2], 1e-6);
        EXPECT_NEAR(b.z, w[3], 1e-6);
    }
}

TEST(Pose, AngleBetweenIsTheRotationAngle) {
    const matrix3 identity = pose_matrix({});
    EXPECT_NEAR(angle_between(identity, pose_matrix(pose_degrees(30, 0, 0))) * DEGREES_PER_RADIAN, 30, 1e-9);
    EXPECT_NEAR(angle_between(pose_matrix(pose_degrees(10, 20, 30)), pose_matrix(pose_degrees(10, 20, 30))), 0, 1e-7);
    EXPECT_NEAR(angle_between(identity, pose_matrix(pose_degrees(0, 0, 180))) * DEGREES_PER_RADIAN, 180, 1e-9);
    // A matrix shrunk as 16-bit fixed point shrinks it is still no turn.
    matrix3 shrunk = identity;
    for (double& v : shrunk) {
        v *= 32766.0 / 32767.0;
    }
    EXPECT_LT(angle_between(identity, shrunk) * DEGREES_PER_RADIAN, 1e-3);
}

TEST(Pose, WrapAngleKeepsHalfOpenRange) {
    constexpr double PI = 3.141592653589793;
    EXPECT_DOUBLE_EQ(wrap_angle(PI), PI);
    EXPECT_DOUBLE_EQ(wrap_angle(-PI), PI);
    EXPECT_NEAR(wrap_angle(3 * PI / 2), -PI / 2, 1e-12);
    EXPECT_NEAR(wrap_angle(-4 * PI - 0.5), -0.5, 1e-12);
}

}  // namespace
}  // namespace tavrix::geometry
