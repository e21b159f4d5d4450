// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "kalman/sphere_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "geometry/angle_units.hpp"

namespace tavrix::kalman {

namespace {

// Solves the 4x4 system a x = b by elimination with partial pivoting.
bool solve4(std::array<std::array<double, 5>, 4> a, std::array<double, 4>& x) {
    // Each column takes as pivot the row with the largest magnitude there, so the elimination
    // factors stay within 1.
    for (std::size_t c = 0; c < 4; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < 4; ++r) {
            pivot = std::fabs(a[r][c]) > std::fabs(a[pivot][c]) ? r : pivot;
        }
        std::swap(a[c], a[pivot]);
        // A zero, tiny or NaN pivot means the sums fix no single centre, as when all readings lie
        // in one plane, and the fit is refused.
        if (!(std::fabs(a[c][c]) > 1e-300)) {
            return false;
        }
        for (std::size_t r = c + 1; r < 4; ++r) {
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < 5; ++k) {
                a[r][k] -= f * a[c][k];
            }
        }
    }
    // Back substitution from the last row up; r-- > 0 lets the unsigned index stop after row 0.
    for (std::size_t r = 4; r-- > 0;) {
        double v = a[r][4];
        for (std::size_t k = r + 1; k < 4; ++k) {
            v -= a[r][k] * x[k];
        }
        x[r] = v / a[r][r];
    }
    // Any NaN or infinity in the four makes the sum non-finite, so one test catches them all.
    return std::isfinite(x[0] + x[1] + x[2] + x[3]);
}

// The least eigenvalue of a symmetric 3x3 matrix, in closed form (the
// trigonometric solution of its characteristic cubic): no iteration, so a
// fit costs the same every time.
double least_eigenvalue(const std::array<double, 9>& a) {
    // q is the mean of the diagonal and p the spread about it. A p of zero means the matrix is q
    // times the identity, so every eigenvalue is q.
    const double off = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
    const double q = (a[0] + a[4] + a[8]) / 3.0;
    const double d0 = a[0] - q;
    const double d1 = a[4] - q;
    const double d2 = a[8] - q;
    const double p = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2 + 2.0 * off) / 6.0);
    if (!(p > 0.0)) {
        return q;
    }
    // det((A - qI) / p) / 2
    const double b0 = d0 / p, b1 = a[1] / p, b2 = a[2] / p, b4 = d1 / p, b5 = a[5] / p, b8 = d2 / p;
    const double r = 0.5 * (b0 * (b4 * b8 - b5 * b5) - b1 * (b1 * b8 - b5 * b2) + b2 * (b1 * b5 - b4 * b2));
    // Rounding can push r just past ±1, where acos would give NaN; clamping keeps phi within [0,
    // HALF_TURN/3].
    const double phi = std::acos(std::clamp(r, -1.0, 1.0)) / 3.0;
    return q + 2.0 * p * std::cos(phi + 2.0 * geometry::HALF_TURN / 3.0);
}

}  // namespace

// q is the reading's squared length. The fit needs only these running sums of components, their
// products and their products with q, so the cost per reading is fixed.
void sphere_sums::add(const double mag[3]) {
    const double q = mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2];
    count += 1;
    y += q;
    yy += q * q;
    for (std::size_t r = 0; r < 3; ++r) {
        m[r] += mag[r];
        my[r] += mag[r] * q;
        for (std::size_t c = 0; c < 3; ++c) {
            mm[3 * r + c] += mag[r] * mag[c];
        }
    }
}

// Every sum is additive, so merged blocks give exactly the sums of all their readings.
void sphere_sums::add(const sphere_sums& other) {
    count += other.count;
    y += other.y;
    yy += other.yy;
    for (std::size_t i = 0; i < 3; ++i) {
        m[i] += other.m[i];
        my[i] += other.my[i];
    }
    for (std::size_t i = 0; i < 9; ++i) {
        mm[i] += other.mm[i];
    }
}

// |m|^2 - 2 m.b - c = |m - b|^2 - r^2, about 2 r^2 times the relative distance.
double residual_of(const sphere_sums& s, const std::array<double, 4>& theta) {
    // r2 is the squared radius, c + |b|^2.
    const double r2 = theta[3] + theta[0] * theta[0] + theta[1] * theta[1] + theta[2] * theta[2];
    if (!(s.count > 0) || !(r2 > 0.0)) {
        return INFINITY;
    }
    // sum (y - x.theta)^2 with x = (2m, 1).
    double xy = s.y * theta[3];
    // xx and xy expand sum (x.theta)^2 and sum y (x.theta) over the stored sums, without the
    // readings themselves.
    double xx = s.count * theta[3] * theta[3];
    for (std::size_t r = 0; r < 3; ++r) {
        xy += 2.0 * theta[r] * s.my[r];
        xx += 4.0 * theta[3] * theta[r] * s.m[r];
        for (std::size_t c = 0; c < 3; ++c) {
            xx += 4.0 * theta[r] * theta[c] * s.mm[3 * r + c];
        }
    }
    // Cancellation can leave yy - 2xy + xx slightly below zero; holding it at zero keeps the
    // square root real.
    const double squares = std::fmax(0.0, s.yy - 2.0 * xy + xx);
    // |m|^2 - r^2 is about 2r times the distance, so dividing by 2r^2 makes it relative: radius 1
    // and an RMS of 0.02 in |m|^2 give 0.01.
    return std::sqrt(squares / s.count) / (2.0 * r2);
}

bool fit_sphere(const sphere_sums& s, sphere_fit& fit) {
    const double n = s.count;
    // Fewer than ten readings are refused before any solving.
    if (n < 10) {
        return false;
    }
    // The normal equations of |m|^2 = (2m, 1).theta, with column 4 holding the right-hand side.
    std::array<std::array<double, 5>, 4> a{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            a[r][c] = 4.0 * s.mm[3 * r + c];
        }
        a[r][3] = 2.0 * s.m[r];
        a[3][r] = 2.0 * s.m[r];
        a[r][4] = 2.0 * s.my[r];
    }
    a[3][3] = n;
    a[3][4] = s.y;
    if (!solve4(a, fit.theta)) {
        return false;
    }
    const double r2 =
        fit.theta[3] + fit.theta[0] * fit.theta[0] + fit.theta[1] * fit.theta[1] + fit.theta[2] * fit.theta[2];
    // A zero or negative r^2 is no sphere.
    if (!(r2 > 0.0)) {
        return false;
    }
    fit.radius = std::sqrt(r2);
    fit.residual = residual_of(s, fit.theta);
    // The directions' spread about the centre is the readings' covariance
    // over r^2, whatever the offset.
    std::array<double, 9> spread{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The covariance divided by r^2 is the spread of the unit directions about the centre,
            // whatever the offset.
            spread[3 * r + c] = (s.mm[3 * r + c] / n - (s.m[r] / n) * (s.m[c] / n)) / r2;
        }
    }
    fit.least = least_eigenvalue(spread);
    return std::isfinite(fit.residual) && std::isfinite(fit.least);
}

double offset_length(const std::array<double, 4>& theta) {
    return std::sqrt(theta[0] * theta[0] + theta[1] * theta[1] + theta[2] * theta[2]);
}

bool sphere_of_strength(const sphere_fit& fit, double strength, double direction_noise) {
    const bool centre_fixed =
        fit.least > MIN_SPREAD || (fit.least > 0.0 && fit.residual < direction_noise * std::sqrt(fit.least));
    // Radius 0.55 against strength 0.5 is off by 0.10, within 0.15; 0.6 is off by 0.2 and fails.
    return std::fabs(fit.radius / strength - 1.0) < RADIUS_TOLERANCE && fit.residual < MAX_RESIDUAL && centre_fixed;
}

bool magnet_sphere(const sphere_fit& fit, double strength, double direction_noise) {
    // The offset must also exceed MIN_OFFSET of the strength: with strength 0.5, a centre under
    // 0.05 from zero is not taken.
    return sphere_of_strength(fit, strength, direction_noise) && offset_length(fit.theta) > MIN_OFFSET * strength;
}

}  // namespace tavrix::kalman
