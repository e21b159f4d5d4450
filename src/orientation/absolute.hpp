// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

#include "conditioning/input_filters.hpp"
#include "orientation/orientation_state.hpp"

namespace tavrix {

// abs_orient from gravity (accel_filtered) and the magnetic direction alone,
// its Euler angles, and abs_delta, its turn since prev_abs_orient.
void compute_absolute_orientation(const filtered_inputs& in, orientation_state& est);

}  // namespace tavrix
