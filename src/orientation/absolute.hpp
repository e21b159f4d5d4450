#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// abs_orient from gravity (accel_filtered) and the magnetic direction alone,
// its Euler angles, and abs_delta, its turn since prev_abs_orient.
void compute_absolute_orientation(unit_state& unit);

}  // namespace tavrix
