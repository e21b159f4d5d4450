#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// The orientation estimate of one processing pass: aligned to the field
// orientation on the initialising pass, then gyros, motion class and the
// still or moving path; always ends by saving the history.
void update_orientation(unit_state& unit, std::uint8_t phase);
int align_initial(unit_state& unit);
int save_history(unit_state& unit);

}  // namespace tavrix
