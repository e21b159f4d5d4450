// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The state of a calibration in progress as JSON for the live page: the
// field's directions so far (through the current fit once there is one),
// the cells of the sphere they cover (the gaps are what is left to turn
// through), coverage, residual, strength, dip, the still poses and turns
// against those needed, the change from the old record, verdict or refusal.
#pragma once

#include <cstddef>
#include <string>

#include "calibration/calibration_fit.hpp"

namespace tavrix::calib {

// At most `max_points` directions, spread evenly over the kept readings.
// `written` is the last write's outcome for the page ("" before any).
std::string calibration_state_json(const calibration_accumulator& acc, const calibration_result& result,
                                   std::size_t max_points, const std::string& written);

}  // namespace tavrix::calib
