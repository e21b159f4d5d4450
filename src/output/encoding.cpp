/*
 * Turns the final angles or matrix into the bytes of a result record. encode_result clears the
 * record, picks the values and the fixed-point scale from the output mode, and writes each value
 * as a little-endian 32-bit float or a saturating 16-bit integer. mat3_to_quat supplies the values
 * of the quaternion mode. An unknown mode leaves the record all zero.
 */
#include "output/encoding.hpp"

#include <cmath>
#include <cstring>

#include "exact_maths/numeric.hpp"

namespace tavrix {

namespace {

constexpr double ANGLE_SCALE = TAVRIX_OUTPUT_ANGLE_SCALE;
constexpr double UNIT_SCALE = TAVRIX_OUTPUT_UNIT_SCALE;

void put_le16(std::uint8_t* out, std::int16_t value) {
    // The cast to unsigned keeps the two's complement bits, and the low byte goes first: -2
    // becomes 0xFFFE, written FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    out[0] = static_cast<std::uint8_t>(bits);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
}

void put_le_float(std::uint8_t* out, float value) {
    std::uint32_t bits;
    // memcpy takes the float's bits as they are, and the shifts write them low byte first whatever
    // the host's byte order.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

}  // namespace

std::int16_t to_fixed16(float value, double scale) {
    const double scaled = double(value) * scale;
    if (std::isnan(scaled)) {
        return 0;
    }
    // The range checks come before the cast, which truncates toward zero: 1.7 gives 1 and -1.7
    // gives -1.
    if (scaled > 32767.0) {
        return 32767;
    }
    if (scaled < -32768.0) {
        return -32768;
    }
    return static_cast<std::int16_t>(scaled);
}

void mat3_to_quat(const mat3& m, float q[4]) {
    const double t = (double(m[0]) + m[4]) + m[8];
    // The candidates are 4*q0^2 to 4*q3^2, taken from the trace and the diagonal. The division
    // then uses the largest component, s = 2|q_k|.
    const float candidates[4] = {store_float(1.0 + t), store_float((1.0 - t) + 2.0 * m[0]),
                                 store_float((1.0 - t) + 2.0 * m[4]), store_float((1.0 - t) + 2.0 * m[8])};
    int k = 0;
    for (int i = 1; i < 4; ++i) {
        if (candidates[i] > candidates[k]) {
            k = i;
        }
    }
    const double s = std::sqrt(double(candidates[k]));
    const double m21_m12 = double(m[7]) - m[5];
    const double m02_m20 = double(m[2]) - m[6];
    const double m10_m01 = double(m[3]) - m[1];
    const double m10p01 = double(m[3]) + m[1];
    const double m20p02 = double(m[6]) + m[2];
    const double m21p12 = double(m[7]) + m[5];
    switch (k) {
        case 0:
            q[0] = store_float(s);
            q[1] = store_float(m21_m12 / s);
            q[2] = store_float(m02_m20 / s);
            q[3] = store_float(m10_m01 / s);
            break;
        case 1:
            q[0] = store_float(m21_m12 / s);
            q[1] = store_float(s);
            q[2] = store_float(m10p01 / s);
            q[3] = store_float(m20p02 / s);
            break;
        case 2:
            q[0] = store_float(m02_m20 / s);
            q[1] = store_float(m10p01 / s);
            q[2] = store_float(s);
            q[3] = store_float(m21p12 / s);
            break;
        default:
            q[0] = store_float(m10_m01 / s);
            q[1] = store_float(m20p02 / s);
            q[2] = store_float(m21p12 / s);
            q[3] = store_float(s);
            break;
    }
    // Halving with the sign of q0 gives the unit quaternion with q0 >= 0. For the identity, t = 3,
    // k = 0 and s = 2, so {2,0,0,0} becomes {1,0,0,0}.
    const double half = q[0] < 0.0f ? -0.5 : 0.5;
    for (int i = 0; i < 4; ++i) {
        q[i] = store_float(q[i] * half);
    }
}

void encode_result(const unit_config& config, const vec3& output_angles, const mat3& output_matrix,
                   result_record& result) {
    // Clearing first leaves the bytes past the last value, and the whole record for an unknown
    // mode, at zero.
    std::memset(result.bytes, 0, sizeof result.bytes);

    float values[9];
    int count;
    double scale;
    switch (static_cast<output_mode>(config.output_mode)) {
        case output_mode::angles:
            count = 3;
            scale = ANGLE_SCALE;
            for (int i = 0; i < 3; ++i) values[i] = output_angles[i];
            break;
        case output_mode::matrix:
            count = 9;
            scale = UNIT_SCALE;
            for (int i = 0; i < 9; ++i) values[i] = output_matrix[i];
            break;
        case output_mode::quaternion:
            count = 4;
            scale = UNIT_SCALE;
            mat3_to_quat(output_matrix, values);
            break;
        default:
            return;
    }

    if (config.flags & FLAG_FLOAT_OUTPUT) {
        // A float takes 4 bytes and a fixed-point value 2, so a matrix fills 36 or 18 bytes.
        for (int i = 0; i < count; ++i) put_le_float(result.bytes + 4 * i, values[i]);
    } else {
        for (int i = 0; i < count; ++i) put_le16(result.bytes + 2 * i, to_fixed16(values[i], scale));
    }
}

}  // namespace tavrix
