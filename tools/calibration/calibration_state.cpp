// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/calibration_state.hpp"

#include <cmath>
#include <cstdio>

#include "calibration/ellipsoid_fit.hpp"
#include "common/json_text.hpp"

namespace tavrix::calib {

using tool::json_string;

namespace {

// JSON has no NaN or infinity, so a non-finite value is printed as 0 to keep the text parseable;
// four decimals unless `format` says otherwise.
std::string number(double value, const char* format = "%.4f") {
    char text[48];
    std::snprintf(text, sizeof text, format, std::isfinite(value) ? value : 0.0);
    return text;
}

// What the new record changes against the old: null before a fit, and for
// a unit that had no record.
std::string change_json(const calibration_accumulator& acc, const calibration_result& result) {
    if (!result.usable || acc.from_nothing) {
        return "null";
    }
    const calibration_values& old = acc.old_values;
    const calibration_values& now = result.values;
    // The same product of turns as the printed report, so these stretches leave out both
    // rotations.
    const sensor_change mag = change_of(old.mag_offset, old.mag_matrix, now.mag_offset, now.mag_matrix,
                                        multiply(result.gyro_turn, result.mag_turn));
    const sensor_change accel =
        change_of(old.accel_offset, old.accel_matrix, now.accel_offset, now.accel_matrix, result.gyro_turn);
    // Appended piece by piece: GCC 12's optimiser warns of a false overlap in `"[" + std::string&&`.
    const auto stretch = [](const vec3d& s) {
        // Each stretch less 1, so 0 means unchanged: stretches (1.02, 1, 0.99) give
        // [0.0200,0.0000,-0.0100].
        std::string text = "[";
        text += number(s[0] - 1);
        text += ',';
        text += number(s[1] - 1);
        text += ',';
        text += number(s[2] - 1);
        text += ']';
        return text;
    };
    // The magnetometer's shift is a share of the field's strength, the accelerometer's is in g as
    // it stands; each gyro's entry is its relative scale change, and an unfitted turn reads 0.
    return "{\"mag_offset\":" + number(norm(mag.shift) / result.field_strength) +
           ",\"mag_stretch\":" + stretch(mag.stretch) +
           ",\"mag_turn\":" + number(result.mag_turn_fitted ? result.mag_turn_deg : 0.0, "%.2f") +
           ",\"accel_offset\":" + number(norm(accel.shift)) + ",\"accel_stretch\":" + stretch(accel.stretch) +
           ",\"gyros_turn\":" + number(result.gyro_turn_fitted ? result.gyro_turn_deg : 0.0, "%.2f") +
           ",\"gyro_scale\":[" + number(now.gyro_scale[0] / old.gyro_scale[0] - 1) + "," +
           number(now.gyro_scale[1] / old.gyro_scale[1] - 1) + "]}";
}

}  // namespace

std::string calibration_state_json(const calibration_accumulator& acc, const calibration_result& result,
                                   std::size_t max_points, const std::string& written) {
    const std::vector<kept_reading> readings = kept_readings(acc.readings);
    // Through the fit when there is one, else from the readings' mean.
    vec3d center = acc.used > 0 ? (1.0 / double(acc.used)) * acc.mag_sum : vec3d{};
    mat3d correction = IDENTITY3;
    if (result.usable) {
        mat3d old_inverse;
        invert(acc.old_values.mag_matrix, old_inverse);
        // New matrix times the old one's inverse maps a reading in the old record's units into the
        // new record's, so the page shows the corrected field.
        correction = multiply(result.values.mag_matrix, old_inverse);
        // The new offset is o + M^-1 c, so M (new offset - o) recovers the centre c in the
        // readings' own units.
        center = multiply(acc.old_values.mag_matrix, result.values.mag_offset - acc.old_values.mag_offset);
    }
    std::vector<vec3d> directions;
    for (const kept_reading& r : readings) {
        // Readings at the centre give a zero vector, which has no direction and is dropped.
        const vec3d d = multiply(correction, r.mag - center);
        if (norm(d) > 0) {
            directions.push_back(d);
        }
    }
    std::string cells;
    // One '1' or '0' per cell in the order covered_cells gives them; bands and sectors below tell
    // the page how to lay the string out.
    for (const bool covered : covered_cells(directions)) {
        cells += covered ? '1' : '0';
    }
    std::string points = "[";
    // Step is the ceiling of size over max_points: 2500 directions with at most 1000 gives step 3,
    // so 834 points.
    const std::size_t step = directions.size() > max_points ? (directions.size() + max_points - 1) / max_points : 1;
    for (std::size_t i = 0; i < directions.size(); i += step) {
        const vec3d& d = directions[i];
        const double length = norm(d);
        // Points are a flat list of x,y,z triples of unit vectors, three decimals each; a comma
        // goes before every value after the first.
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
    // Samples reports records that gave a new sample, not every record read.
    return "{\"samples\":" + std::to_string(acc.used) + ",\"seconds\":" + number(acc.seconds, "%.1f") +
           ",\"usable\":" + (result.usable ? "true" : "false") +
           ",\"from_nothing\":" + (acc.from_nothing ? "true" : "false") + ",\"coverage\":" + number(result.coverage) +
           ",\"residual\":" + number(result.residual_rms, "%.5f") + ",\"strength\":" + number(result.field_strength) +
           ",\"dip\":" + number(result.dip_deg, "%.2f") + ",\"still_poses\":" + std::to_string(result.still_poses) +
           ",\"still_poses_needed\":" + std::to_string(result.still_poses_needed) + ",\"gyro_turns\":[" +
           std::to_string(result.gyro[0].turns) + "," + std::to_string(result.gyro[1].turns) + "]" +
           ",\"bands\":" + std::to_string(BANDS) + ",\"sectors\":" + std::to_string(SECTORS) + ",\"cells\":\"" + cells +
           "\",\"change\":" + change_json(acc, result) + ",\"verdict\":" + json_string(result.verdict) +
           ",\"reason\":" + json_string(result.reason) + ",\"refusal\":" + json_string(result.refusal) +
           ",\"written\":" + json_string(written) + ",\"points\":" + points + "}";
}

}  // namespace tavrix::calib
