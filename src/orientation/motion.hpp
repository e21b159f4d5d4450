#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// The motion class of this pass (see motion); keeps still_count and
// motion_class.
motion classify_motion(unit_state& unit);
// Elevation and roll from gravity, azimuth held from the gyros (unless
// FLAG_NO_HOLD); re-derives the correction on the first still update.
void update_still(unit_state& unit);
// The gyro orientation, with the correction worked off step by step.
void update_moving(unit_state& unit);
void limit_correction(unit_state& unit);
// The Euler angles of correction, each cut to what one step may work off.
vec3 limited_correction_angles(const unit_state& unit);

constexpr std::uint8_t STILL_SETTLED = 20;

}  // namespace tavrix
