#pragma once

#include <cstdint>

#include "exact_maths/vecmat.hpp"
#include "records/config_block.hpp"

namespace tavrix {

// The 36 bytes a host receives with each result.
struct result_record {
    std::uint8_t bytes[TAVRIX_RESULT_SIZE];
};
static_assert(sizeof(result_record) == 36);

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
