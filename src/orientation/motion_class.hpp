// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

namespace tavrix {

// What the last classification made of the unit's motion. Every class but
// still takes the moving path: the gyros carry the orientation.
enum class motion : std::uint8_t {
    still = 0,
    accel_magnitude = 2,  // the quick acceleration is too large for gravity alone
    accel_change = 3,     // the quick acceleration changes too fast
    rate = 4,             // a gyro rate is too high
    // Still again, but for fewer than STILL_SETTLED records: the gyros keep
    // carrying the orientation until the unit has settled.
    recently_moved = 6,
};

}  // namespace tavrix
