// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

#include "orientation/orientation_state.hpp"

namespace tavrix {

// Records a still unit needs in a row before it counts as settled.
constexpr std::uint8_t STILL_SETTLED = 20;

// What motion classification reads of this pass.
struct motion_inputs {
    vec3 rate;  // rad/s
    vec3 accel_quick;
    float sample_rate;
};

// The motion class of this pass (see motion), against prev_accel_quick;
// keeps still_count and motion_class. Without gyros the unit is always
// still.
motion classify_motion(std::uint8_t flags, const motion_inputs& in, orientation_state& est);
// Elevation and roll from gravity, azimuth held from the gyros (unless
// FLAG_NO_HOLD); re-derives the correction on the first still update.
void update_still(std::uint8_t flags, orientation_state& est);
// The gyro orientation, with the correction worked off step by step.
void update_moving(float sample_rate, orientation_state& est);
void limit_correction(float sample_rate, orientation_state& est);
// The Euler angles of correction, each cut to what one step may work off.
vec3 limited_correction_angles(float sample_rate, const orientation_state& est);

}  // namespace tavrix
