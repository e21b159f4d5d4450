// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A sphere through magnetometer readings: |m|^2 = 2 m.b + c, linear in the
// centre b and c = r^2 - |b|^2. A magnet fixed to the unit adds the same
// field in sensor axes to every reading, so while the unit turns its
// readings lie on a sphere of the place's strength about that offset instead
// of about zero. The sums are fixed in size: a fit costs the same for a
// second of readings as for an hour.
#pragma once

#include <array>

namespace tavrix::kalman {

struct sphere_sums {
    double count = 0;
    std::array<double, 3> m{};
    std::array<double, 9> mm{};
    std::array<double, 3> my{};
    double y = 0;
    double yy = 0;
    void add(const double mag[3]);
    void add(const sphere_sums& other);
};

struct sphere_fit {
    std::array<double, 4> theta{};  // b, c
    double radius = 0;
    double residual = 0;  // RMS of the readings' distance from it, relative
    double least = 0;     // the least variance of the readings' directions about the centre
};

// What a fit must show to be a magnet's sphere or the place's own.
constexpr double RADIUS_TOLERANCE = 0.15;  // its radius against the place's strength
constexpr double MAX_RESIDUAL = 0.03;      // RMS of the readings' strength off that sphere, relative
constexpr double MIN_SPREAD = 0.01;        // the least variance of the readings' directions about the centre
constexpr double MIN_OFFSET = 0.1;         // an offset below this share of the strength is not worth taking

// False when the readings are too few or fix no sphere.
bool fit_sphere(const sphere_sums& sums, sphere_fit& fit);

// The RMS relative distance of the readings from the sphere `theta`, from
// the sums alone.
double residual_of(const sphere_sums& sums, const std::array<double, 4>& theta);

double offset_length(const std::array<double, 4>& theta);

// A sphere closely fitted and turned through enough directions to fix its
// centre, of the place's strength. Readings turned through less spread fix
// the centre too when they lie on it so closely that its error along the
// least-turned direction, about residual / sqrt(least) of the radius, stays
// within `direction_noise` (0: the spread alone decides).
bool sphere_of_strength(const sphere_fit& fit, double strength, double direction_noise = 0.0);

// Such a sphere about an offset worth taking: a magnet that rides with the unit.
bool magnet_sphere(const sphere_fit& fit, double strength, double direction_noise = 0.0);

}  // namespace tavrix::kalman
