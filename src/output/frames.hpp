#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// framed_orient = alignment_matrix * (orientation * reference_matrix); the two
// frames are derived on the initialising pass, from the configured angles or,
// with FLAG_ZERO_AT_START, from the start orientation.
void apply_frames(unit_state& unit, std::uint8_t phase);

// A configuration angle (32768 units per 3.1415926 rad) in radians.
float config_angle_radians(std::int16_t units);

}  // namespace tavrix
