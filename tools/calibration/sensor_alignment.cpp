// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/sensor_alignment.hpp"

#include <cmath>
#include <cstdio>

#include "calibration/sphere_coverage.hpp"
#include "geometry/quaternion.hpp"

namespace tavrix::calib {

namespace {

constexpr int STEPS = 5;
// The east directions' spread (smallest variance of their unit vectors'
// components) below which one axis of the turn is left unseen.
constexpr double MIN_EAST_SPREAD = 0.02;
// A turn this large is no misalignment but a wrong record or a moving field.
constexpr double MAX_TURN_DEG = 15.0;
// An axis this close to a sensor axis is named by it.
constexpr double NAMED_AXIS = 0.95;

// Quick turns only: a slow wander lets the zero level drift under the
// integral.
constexpr double MAX_TURN_SECONDS = 10.0;
// A turn whose gyros miss it by more than this (radians) was not about a
// fixed axis, so their integrals are no turn vector: each step of the fit
// keeps the turns within its bound of the step before.
constexpr double MAX_TURN_MISFIT[] = {0.2, 0.03, 0.01, 0.01};
// Only turns about (nearly) one sensor axis (AXIS_ALIGNMENT): a turn that
// changes two angles at once is seldom about a fixed axis, and its misfit is
// no larger than the one a degree of misalignment gives.
// The normal equations' smallest eigenvalue (radians squared) below which
// some axis of the turn went unseen.
constexpr double MIN_GYRO_INFORMATION = 0.2;

vec3d unit(const vec3d& v) { return (1.0 / norm(v)) * v; }

// The angle and unit axis of a rotation matrix.
void angle_axis(const mat3d& m, double& angle_deg, vec3d& axis) {
    const geometry::quaternion q =
        geometry::quaternion_of(geometry::rotation{{m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]}});
    const double sine = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    angle_deg = 2.0 * std::atan2(sine, q.w) * DEGREES_PER_RADIAN;
    axis = sine > 0 ? vec3d{q.x / sine, q.y / sine, q.z / sine} : vec3d{0, 0, 1};
}

// Solves the symmetric n x n system `normal` x = rhs; false when its
// smallest eigenvalue is below `floor`.
bool solve_normal(const std::vector<double>& normal, const std::vector<double>& rhs, int n, double floor,
                  std::vector<double>& x) {
    std::vector<double> values;
    std::vector<double> vectors;
    eigen_symmetric_n(normal, n, values, vectors);
    x.assign(std::size_t(n), 0.0);
    for (int k = 0; k < n; ++k) {
        if (!(values[std::size_t(k)] > floor)) {
            return false;
        }
        double along = 0;
        for (int r = 0; r < n; ++r) {
            along += vectors[std::size_t(n * r + k)] * rhs[std::size_t(r)];
        }
        for (int r = 0; r < n; ++r) {
            x[std::size_t(r)] += vectors[std::size_t(n * r + k)] * along / values[std::size_t(k)];
        }
    }
    return true;
}

mat3d rotation_matrix(const vec3d& turn) {
    const geometry::rotation r = geometry::rotation_of(geometry::rotation_quaternion(turn));
    mat3d m{};
    for (int i = 0; i < 9; ++i) {
        m[std::size_t(i)] = r.m[i];
    }
    return m;
}

}  // namespace

alignment_fit fit_magnetometer_alignment(const std::vector<vec3d>& fields, const std::vector<vec3d>& ups,
                                         std::size_t min_poses) {
    alignment_fit fit;
    if (fields.size() < min_poses) {
        fit.why_not = std::to_string(fields.size()) + " still poses, it needs " + std::to_string(min_poses) +
                      " facing different ways";
        return fit;
    }
    std::vector<vec3d> easts;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        easts.push_back(cross(unit(fields[i]), unit(ups[i])));
        if (!(norm(easts.back()) > 0.1)) {
            fit.why_not = "the field runs along gravity, so the dip cannot show a turn";
            return fit;
        }
    }
    if (direction_spread(easts) < MIN_EAST_SPREAD) {
        fit.why_not =
            "the still poses do not face enough different ways (turn the unit about all three axes "
            "between them)";
        return fit;
    }
    mat3d turn = IDENTITY3;
    for (int step = 0; step < STEPS; ++step) {
        // Normal equations of the rows (R m x a, -1) against -dot(R m, a).
        std::vector<double> normal(16, 0.0);
        double rhs[4] = {};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const vec3d m = multiply(turn, unit(fields[i]));
            const vec3d a = unit(ups[i]);
            const vec3d e = cross(m, a);
            const double row[4] = {e[0], e[1], e[2], -1.0};
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    normal[std::size_t(4 * r + c)] += row[r] * row[c];
                }
                rhs[r] -= row[r] * dot(m, a);
            }
        }
        std::vector<double> solution;
        if (!solve_normal(normal, {rhs[0], rhs[1], rhs[2], rhs[3]}, 4, 1e-12, solution)) {
            fit.why_not = "the still poses do not pin the turn down";
            return fit;
        }
        turn = multiply(rotation_matrix({solution[0], solution[1], solution[2]}), turn);
    }
    angle_axis(turn, fit.angle_deg, fit.axis);
    if (!(fit.angle_deg <= MAX_TURN_DEG)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the dip asks for a turn of %.1f degrees: the field changed during the recording", fit.angle_deg);
        fit.why_not = text;
        return fit;
    }
    fit.measured = true;
    fit.turn = turn;
    return fit;
}

gyro_axes_fit fit_gyro_axes(const std::vector<pose_turn>& turns, const double (&scales)[2]) {
    gyro_axes_fit fit;
    // Gyro x about z, gyro y about y.
    const vec3d axes[2] = {{0, 0, 1}, {0, 1, 0}};
    std::vector<const pose_turn*> used;
    for (const pose_turn& t : turns) {
        const double angle = norm(t.turn);
        const double along = std::fmax(std::fabs(t.turn[0]), std::fmax(std::fabs(t.turn[1]), std::fabs(t.turn[2])));
        if (!(angle >= MIN_TURN_RADIANS && angle <= MAX_TURN_RADIANS && t.seconds <= MAX_TURN_SECONDS &&
              along >= AXIS_ALIGNMENT * angle)) {
            continue;
        }
        bool followed = true;
        for (int g = 0; g < 2; ++g) {
            followed = followed && std::fabs(scales[g] * t.integral[g] - dot(t.turn, axes[g])) < MAX_TURN_MISFIT[0];
        }
        if (followed) {
            used.push_back(&t);
        }
    }
    mat3d turn = IDENTITY3;
    // Unknowns g (radians) and each scale relative to `scales`, so that every
    // column is in radians.
    for (const double misfit : MAX_TURN_MISFIT) {
        std::vector<double> normal(25, 0.0);
        std::vector<double> rhs(5, 0.0);
        std::size_t rows = 0;
        for (const pose_turn* t : used) {
            const vec3d seen = multiply(turn, t->turn);
            for (int g = 0; g < 2; ++g) {
                const vec3d across = cross(seen, axes[g]);
                const double measured = scales[g] * t->integral[g];
                if (std::fabs(measured - dot(seen, axes[g])) > misfit) {
                    continue;
                }
                double row[5] = {-across[0], -across[1], -across[2], 0, 0};
                row[3 + g] = measured;
                for (int r = 0; r < 5; ++r) {
                    for (int c = 0; c < 5; ++c) {
                        normal[std::size_t(5 * r + c)] += row[r] * row[c];
                    }
                    rhs[std::size_t(r)] += row[r] * dot(seen, axes[g]);
                }
                ++rows;
            }
        }
        std::vector<double> solution;
        if (rows < 6 || !solve_normal(normal, rhs, 5, MIN_GYRO_INFORMATION, solution)) {
            fit.why_not = "the turns between still poses do not go about all three axes (" +
                          std::to_string(used.size()) + " turns about one axis that the gyros followed)";
            return fit;
        }
        turn = multiply(rotation_matrix({solution[0], solution[1], solution[2]}), turn);
    }
    angle_axis(turn, fit.angle_deg, fit.axis);
    if (!(fit.angle_deg <= MAX_TURN_DEG)) {
        fit.why_not = "the turns disagree with the gyros (a turn the gyros did not follow?)";
        return fit;
    }
    fit.measured = true;
    fit.turn = turn;
    return fit;
}

std::string turn_text(double angle_deg, const vec3d& axis) {
    static const char* const NAMES[3] = {"x", "y", "z"};
    char text[96];
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(axis[std::size_t(i)]) >= NAMED_AXIS) {
            std::snprintf(text, sizeof text, "%.1f degrees about %s%s", angle_deg, axis[std::size_t(i)] < 0 ? "-" : "",
                          NAMES[i]);
            return text;
        }
    }
    std::snprintf(text, sizeof text, "%.1f degrees about (%.2f, %.2f, %.2f)", angle_deg, axis[0], axis[1], axis[2]);
    return text;
}

}  // namespace tavrix::calib
