#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// Writes `result` in the configured output form.
void encode_result(unit_state& unit);
// Unit quaternion (scalar first, q0 >= 0) of a rotation matrix.
int mat3_to_quat(const mat3& m, float q[4]);
// value * scale truncated toward zero into 16 bits; NaN gives 0, values
// beyond the range saturate.
std::int16_t to_fixed16(float value, double scale);

}  // namespace tavrix
