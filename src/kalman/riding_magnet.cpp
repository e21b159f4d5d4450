// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "kalman/riding_magnet.hpp"

#include <cmath>

#include "records/record_clock.hpp"

namespace tavrix::kalman {

void forget_magnet(riding_magnet& watch) { watch = riding_magnet{}; }

magnet_window watch_magnet(riding_magnet& watch, const geometry::vector3& mag, double strength) {
    const double reading[3] = {mag.x, mag.y, mag.z};
    watch.current.add(reading);
    if (watch.current.count < RECORDS_PER_SECOND) {
        return magnet_window::none;
    }
    watch.blocks[watch.next] = watch.current;
    watch.current = sphere_sums{};
    watch.next = (watch.next + 1) % MAGNET_WINDOW_BLOCKS;
    if (watch.filled < MAGNET_WINDOW_BLOCKS) {
        watch.filled += 1;
    }
    if (watch.filled < MAGNET_WINDOW_BLOCKS || !(strength > 0.0)) {
        return magnet_window::none;
    }
    sphere_sums window;
    for (const sphere_sums& block : watch.blocks) {
        window.add(block);
    }
    sphere_fit fit;
    if (!fit_sphere(window, fit)) {
        return magnet_window::none;
    }
    if (magnet_sphere(fit, strength)) {
        watch.offset = {fit.theta[0], fit.theta[1], fit.theta[2]};
        watch.noise = fit.residual;
        watch.active = true;
        watch.gone_seconds = 0.0;
        return magnet_window::magnet;
    }
    // About zero: whatever its radius, no magnet rides with the unit.
    const bool about_zero = offset_length(fit.theta) < MIN_OFFSET * fit.radius;
    if (!about_zero || !(fit.residual < MAX_RESIDUAL && fit.least > MIN_SPREAD)) {
        return magnet_window::none;
    }
    watch.active = false;
    return sphere_of_strength(fit, strength) ? magnet_window::place : magnet_window::other_strength;
}

}  // namespace tavrix::kalman
