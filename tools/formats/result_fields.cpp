// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "formats/result_fields.hpp"

#include "geometry/angle_units.hpp"

namespace tavrix::tool {

// Maps an output mode to its CSV column names, decodes a result record through result_values into
// a count and values, and converts between radians and degrees. The names are the same ones
// orientation_csv looks for when reading the replay CSV back; an unknown mode gives no columns.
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
    out.count = result_values(record, output_mode, float_output, out.values);
    return out;
}

double radians_to_degrees(double radians) { return radians * geometry::DEGREES_PER_RADIAN; }
double degrees_to_radians(double degrees) { return degrees * (geometry::HALF_TURN / 180.0); }

}  // namespace tavrix::tool
