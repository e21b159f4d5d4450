#pragma once

#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "records/config_block.hpp"

namespace tavrix {

// The frames the estimate is referred to, and the framed estimate.
struct output_frames {
    mat3 reference_matrix;
    mat3 alignment_matrix;
    mat3 framed_orient;
};

// framed_orient = alignment_matrix * (orientation * reference_matrix). The
// first pass derives the two frames from the configured angles or, with
// FLAG_ZERO_AT_START, from the start orientation, which then frames as
// exactly the identity.
void apply_frames(const unit_config& config, const mat3& orientation, bool first_pass, output_frames& frames);

// A configuration angle (32768 units per 3.1415926 rad) in radians.
float config_angle_radians(std::int16_t units);

}  // namespace tavrix
