#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// Channel voltages to mag_cal, accel_cal and the gyro rates; on the
// initialising pass the gyro bias and the bias tracker's windows are seeded
// from this very sample first.
void calibrate_inputs(unit_state& unit, std::uint8_t phase);

}  // namespace tavrix
