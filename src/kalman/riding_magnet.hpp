// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A magnet that rides with the unit, learned live. Fixed to the unit, it adds
// the same field in sensor axes to every reading, so while the unit turns the
// readings of the last few seconds lie on a sphere of the place's strength
// about that offset. The watch keeps the sums of those seconds in one-second
// blocks (a sliding window of fixed size) and fits the window at each block's
// end; the estimator takes the offset off while the corrected field keeps the
// place's strength and dip, and hands back to the raw field when that is the
// one that does.
//
// A unit that turns about one axis for those seconds leaves its readings on
// a circle, which fixes no sphere. So the watch also keeps the run of blocks
// since the raw field left the place's: a magnet's readings all lie on one
// sphere however long it rides, and the unit's turns about other axes, when
// they come, fix it.
#pragma once

#include "geometry/quaternion.hpp"
#include "kalman/sphere_fit.hpp"

namespace tavrix::kalman {

// The window's blocks: four seconds, as the offline stretches' windows, long
// enough for a moving unit to turn through the directions a fit needs.
constexpr int MAGNET_WINDOW_BLOCKS = 4;

struct riding_magnet {
    sphere_sums blocks[MAGNET_WINDOW_BLOCKS];
    sphere_sums current;  // the block being filled
    double current_off;   // its readings off the place's field
    sphere_sums run;      // the blocks since the raw field left the place's, when most of each was off it
    int run_blocks;
    int filled;                // blocks complete, up to MAGNET_WINDOW_BLOCKS
    int next;                  // the block the next complete one replaces
    geometry::vector3 offset;  // sensor axes, the calibration's field units
    double noise;              // the fit's relative residual: the direction noise the offset leaves
    bool active;               // the offset is being taken off
    double gone_seconds;       // how long the raw field has fitted the place while the corrected one has not
};

// What the last window's fit said.
enum class magnet_window {
    none,            // no window closed, or its readings fix no sphere the tests accept
    magnet,          // a sphere of the place's strength about an offset: taken
    place,           // the place's own sphere about zero: no magnet
    other_strength,  // a sphere about zero of another strength: the place's strength is not the reference's
};

void forget_magnet(riding_magnet& watch);

// Adds one reading (finite, in sensor axes; `off_place`: the reading is off
// the place's field in strength or dip); at a block's end fits the window,
// and the run, against the place's strength. An offset is taken when its
// error would stay within `direction_noise`, the noise the filter assumes
// on a field direction.
magnet_window watch_magnet(riding_magnet& watch, const geometry::vector3& mag, bool off_place, double strength,
                           double direction_noise);

}  // namespace tavrix::kalman
