#include "formats/result_fields.hpp"

#include <cstring>
#include <numbers>

#include "tavrixalg.h"

namespace tavrix::tool {

namespace {

int field_count(std::uint8_t output_mode) {
    switch (output_mode) {
        case TAVRIX_OUTPUT_ANGLES:
            return 3;
        case TAVRIX_OUTPUT_MATRIX:
            return 9;
        case TAVRIX_OUTPUT_QUATERNION:
            return 4;
        default:
            return 0;
    }
}

// Result records are little-endian, as is every host the library runs on.
template <typename T>
T read_value(const std::uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

std::vector<std::string> result_columns(std::uint8_t output_mode) {
    switch (output_mode) {
        case TAVRIX_OUTPUT_ANGLES:
            return {"azimuth_deg", "elevation_deg", "roll_deg"};
        case TAVRIX_OUTPUT_MATRIX:
            return {"m00", "m01", "m02", "m10", "m11", "m12", "m20", "m21", "m22"};
        case TAVRIX_OUTPUT_QUATERNION:
            return {"q0", "q1", "q2", "q3"};
        default:
            return {};
    }
}

decoded_result decode_result(const std::uint8_t* record, std::uint8_t output_mode, bool float_output) {
    decoded_result out;
    out.count = field_count(output_mode);
    const double scale = output_mode == TAVRIX_OUTPUT_ANGLES ? TAVRIX_OUTPUT_ANGLE_SCALE : TAVRIX_OUTPUT_UNIT_SCALE;
    for (int i = 0; i < out.count; ++i) {
        out.values[i] =
            float_output ? double(read_value<float>(record + 4 * i)) : read_value<std::int16_t>(record + 2 * i) / scale;
    }
    return out;
}

double radians_to_degrees(double radians) { return radians * (180.0 / std::numbers::pi); }
double degrees_to_radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

}  // namespace tavrix::tool
