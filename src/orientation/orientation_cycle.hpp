// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

#include "conditioning/calibration.hpp"
#include "conditioning/input_filters.hpp"
#include "orientation/orientation_state.hpp"

namespace tavrix {

// The orientation estimate of one processing pass: aligned to the field
// orientation on the first pass, then gyros, motion class and the still or
// moving path; always ends by saving the history.
void update_orientation(const calibrated_inputs& calibrated, const filtered_inputs& filtered, float sample_rate,
                        std::uint8_t flags, bool first_pass, orientation_state& est);
// The first pass: the estimate starts at the field orientation, with no
// correction and no motion.
void align_initial(const filtered_inputs& filtered, orientation_state& est);
void save_history(const filtered_inputs& filtered, orientation_state& est);

}  // namespace tavrix
