#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// While the unit is settled and its field orientation turns slowly, feeds the
// gyro channels into 30-entry windows whose means become gyro_bias.
int track_gyro_bias(unit_state& unit);

}  // namespace tavrix
