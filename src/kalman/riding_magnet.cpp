// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "kalman/riding_magnet.hpp"

#include <cmath>

#include "records/record_clock.hpp"

namespace tavrix::kalman {

// Assigning a value-initialised watch clears every sum, count, ring position and the active flag
// in one step.
void forget_magnet(riding_magnet& watch) { watch = riding_magnet{}; }

namespace {

// Only a fit that magnet_sphere passes is taken. Its centre becomes the offset, its residual the
// noise, and the gone timer starts again from zero.
bool take_magnet(riding_magnet& watch, const sphere_fit& fit, double strength, double direction_noise) {
    if (!magnet_sphere(fit, strength, direction_noise)) {
        return false;
    }
    watch.offset = {fit.theta[0], fit.theta[1], fit.theta[2]};
    watch.noise = fit.residual;
    watch.active = true;
    watch.gone_seconds = 0.0;
    return true;
}

}  // namespace

magnet_window watch_magnet(riding_magnet& watch, const geometry::vector3& mag, bool off_place, double strength,
                           double direction_noise) {
    const double reading[3] = {mag.x, mag.y, mag.z};
    watch.current.add(reading);
    watch.current_off += off_place ? 1.0 : 0.0;
    // A block closes after RECORDS_PER_SECOND readings; until then a call only adds the reading to
    // the current block.
    if (watch.current.count < RECORDS_PER_SECOND) {
        return magnet_window::none;
    }
    // A block joins the run only when more than half its readings were off the place's field; a
    // block mostly on it ends the run. With 50 readings, 26 off extends the run and 25 clears it.
    if (watch.current_off > 0.5 * watch.current.count) {
        watch.run.add(watch.current);
        watch.run_blocks += 1;
    } else {
        watch.run = sphere_sums{};
        watch.run_blocks = 0;
    }
    watch.blocks[watch.next] = watch.current;
    watch.current = sphere_sums{};
    watch.current_off = 0.0;
    // A ring of blocks: next wraps at MAGNET_WINDOW_BLOCKS, so each closed block overwrites the
    // oldest.
    watch.next = (watch.next + 1) % MAGNET_WINDOW_BLOCKS;
    if (watch.filled < MAGNET_WINDOW_BLOCKS) {
        watch.filled += 1;
    }
    // No fit until the ring is full, nor when strength is zero, negative or NaN, since the sphere
    // tests divide by it.
    if (watch.filled < MAGNET_WINDOW_BLOCKS || !(strength > 0.0)) {
        return magnet_window::none;
    }
    sphere_sums window;
    for (const sphere_sums& block : watch.blocks) {
        window.add(block);
    }
    sphere_fit fit;
    const bool window_fits = fit_sphere(window, fit);
    // The window is tried first; the run is fitted only when the window gives no magnet.
    if (window_fits && take_magnet(watch, fit, strength, direction_noise)) {
        return magnet_window::magnet;
    }
    sphere_fit run_fit;
    // A run is fitted only once it spans at least as many blocks as the window.
    if (watch.run_blocks >= MAGNET_WINDOW_BLOCKS && fit_sphere(watch.run, run_fit)) {
        if (take_magnet(watch, run_fit, strength, direction_noise)) {
            return magnet_window::magnet;
        }
        if (!(run_fit.residual < MAX_RESIDUAL)) {
            // Readings on no one sphere: the magnet moved on the unit, or
            // more than a magnet is at work. The run starts again.
            watch.run = sphere_sums{};
            watch.run_blocks = 0;
        }
    }
    if (!window_fits) {
        return magnet_window::none;
    }
    // About zero: whatever its radius, no magnet rides with the unit.
    const bool about_zero = offset_length(fit.theta) < MIN_OFFSET * fit.radius;
    if (!about_zero || !(fit.residual < MAX_RESIDUAL && fit.least > MIN_SPREAD)) {
        return magnet_window::none;
    }
    // The place's own sphere about zero turns the offset off, whatever strength that sphere shows.
    watch.active = false;
    return sphere_of_strength(fit, strength, direction_noise) ? magnet_window::place : magnet_window::other_strength;
}

}  // namespace tavrix::kalman
