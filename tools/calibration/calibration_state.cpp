// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/calibration_state.hpp"

#include <cmath>
#include <cstdio>

#include "calibration/ellipsoid_fit.hpp"

namespace tavrix::calib {

namespace {

std::string number(double value, const char* format = "%.4f") {
    char text[48];
    std::snprintf(text, sizeof text, format, std::isfinite(value) ? value : 0.0);
    return text;
}

}  // namespace

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string calibration_state_json(const calibration_accumulator& acc, const calibration_result& result,
                                   std::size_t max_points, const std::string& written) {
    const std::vector<kept_reading> readings = kept_readings(acc.readings);
    // Through the fit when there is one, else from the readings' mean.
    vec3d center = acc.used > 0 ? (1.0 / double(acc.used)) * acc.mag_sum : vec3d{};
    mat3d correction = IDENTITY3;
    if (result.usable) {
        mat3d old_inverse;
        invert(acc.old_values.mag_matrix, old_inverse);
        correction = multiply(result.values.mag_matrix, old_inverse);
        center = multiply(acc.old_values.mag_matrix, result.values.mag_offset - acc.old_values.mag_offset);
    }
    std::string points = "[";
    const std::size_t step = readings.size() > max_points ? (readings.size() + max_points - 1) / max_points : 1;
    for (std::size_t i = 0; i < readings.size(); i += step) {
        const vec3d d = multiply(correction, readings[i].mag - center);
        const double length = norm(d);
        if (!(length > 0)) {
            continue;
        }
        if (points.size() > 1) {
            points += ',';
        }
        points += number(d[0] / length, "%.3f");
        points += ',';
        points += number(d[1] / length, "%.3f");
        points += ',';
        points += number(d[2] / length, "%.3f");
    }
    points += "]";
    return "{\"samples\":" + std::to_string(acc.used) + ",\"seconds\":" + number(acc.seconds, "%.1f") +
           ",\"usable\":" + (result.usable ? "true" : "false") + ",\"coverage\":" + number(result.coverage) +
           ",\"residual\":" + number(result.residual_rms, "%.5f") + ",\"strength\":" + number(result.field_strength) +
           ",\"dip\":" + number(result.dip_deg, "%.2f") + ",\"still_poses\":" + std::to_string(result.still_poses) +
           ",\"verdict\":" + json_string(result.verdict) + ",\"reason\":" + json_string(result.reason) +
           ",\"refusal\":" + json_string(result.refusal) + ",\"written\":" + json_string(written) +
           ",\"points\":" + points + "}";
}

}  // namespace tavrix::calib
