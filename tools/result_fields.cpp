/*
 * Turns the library's result bytes into numbers and column names for one output mode: three
 * angles, nine matrix elements or four quaternion components, and none for any other mode.
 * field_count and result_columns give the same count for each mode, which keeps rows and header
 * the same width.
 */
#include "result_fields.hpp"

#include <cstring>
#include <numbers>

#include "tavrixalg.h"

namespace tavrix::tool {

namespace {

int field_count(std::uint8_t output_mode) {
    switch (output_mode) {
        case TAVRIX_OUTPUT_ANGLES: return 3;
        case TAVRIX_OUTPUT_MATRIX: return 9;
        case TAVRIX_OUTPUT_QUATERNION: return 4;
        default: return 0;
    }
}

// Two's complement: bytes FF FF give -1.
std::int16_t read_le_int16(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(std::uint16_t(bytes[0] | bytes[1] << 8));
}

float read_le_float(const std::uint8_t* bytes) {
    const std::uint32_t bits = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::vector<std::string> result_columns(std::uint8_t output_mode) {
    switch (output_mode) {
        case TAVRIX_OUTPUT_ANGLES: return {"azimuth_deg", "elevation_deg", "roll_deg"};
        case TAVRIX_OUTPUT_MATRIX: return {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"};
        case TAVRIX_OUTPUT_QUATERNION: return {"q0", "q1", "q2", "q3"};
        default: return {};
    }
}

// With float output, each value takes 4 bytes at 4 * i. Otherwise it takes 2 bytes at 2 * i,
// divided by the angle scale in angles mode and the unit scale in the others.
decoded_result decode_result(const std::uint8_t* record, std::uint8_t output_mode, bool float_output) {
    decoded_result out;
    out.count = field_count(output_mode);
    const double scale = output_mode == TAVRIX_OUTPUT_ANGLES ? TAVRIX_OUTPUT_ANGLE_SCALE : TAVRIX_OUTPUT_UNIT_SCALE;
    for (int i = 0; i < out.count; ++i) {
        out.values[i] = float_output ? double(read_le_float(record + 4 * i)) : read_le_int16(record + 2 * i) / scale;
    }
    return out;
}

double radians_to_degrees(double radians) { return radians * (180.0 / std::numbers::pi); }
double degrees_to_radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

}  // namespace tavrix::tool
