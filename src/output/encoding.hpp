// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "records/config_block.hpp"
#include "records/result_record.hpp"

namespace tavrix {

// Writes `result` in the form `config` asks for: the output angles, the
// output matrix or its quaternion, as floats or in fixed point.
void encode_result(const unit_config& config, const vec3& output_angles, const mat3& output_matrix,
                   result_record& result);
// Unit quaternion (scalar first, q0 >= 0) of a rotation matrix.
void mat3_to_quat(const mat3& m, float q[4]);
// value * scale truncated toward zero into 16 bits; NaN gives 0, values
// beyond the range saturate.
std::int16_t to_fixed16(float value, double scale);

}  // namespace tavrix
