// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "session/replay_checks.hpp"

#include <cmath>
#include <cstring>

#include "conditioning/calibration.hpp"
#include "records/raw_record.hpp"

namespace tavrix::tool {

namespace {

void add_non_finite(const char* name, const float* values, int count, std::vector<std::string>& names) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            names.push_back(std::string(name) + " element " + std::to_string(i));
        }
    }
}

}  // namespace

// Read through the library's own loading, so the values checked are the ones
// it uses.
std::vector<std::string> non_finite_calibration_values(const std::uint8_t* cal) {
    sensor_calibration calibration{};
    vec3 gyro_offset{};
    load_calibration(cal, calibration, gyro_offset);
    std::vector<std::string> names;
    add_non_finite("magnetometer offset", calibration.mag_offset.v, 3, names);
    add_non_finite("magnetometer matrix", calibration.mag_matrix.m, 9, names);
    add_non_finite("accelerometer offset", calibration.accel_offset.v, 3, names);
    add_non_finite("accelerometer matrix", calibration.accel_matrix.m, 9, names);
    add_non_finite("gyro offset", gyro_offset.v, 3, names);
    add_non_finite("gyro matrix diagonal", calibration.gyro_scale.v, 3, names);
    return names;
}

// The library's decoder answers false for a record with a fault on a channel
// it uses.
bool record_has_fault(const std::uint8_t* raw) {
    // The library's record, not the framer's bytes of the same name.
    tavrix::raw_record record;
    std::memcpy(record.bytes, raw, sizeof record.bytes);
    decoded_sample sample{};
    return !decode_raw_record(record, sample);
}

bool result_is_finite(const decoded_result& result) {
    for (int i = 0; i < result.count; ++i) {
        if (!std::isfinite(result.values[i])) {
            return false;
        }
    }
    return true;
}

void replay_counts::add(const std::uint8_t* raw, bool counter_moved, bool answered, bool finite) {
    ++read;
    // A faulty record is dropped in every phase; the counter only matters
    // once the unit runs (start-up counts good records whatever their counter).
    const bool before_first = results == 0 && !answered;
    start_up += before_first ? 1 : 0;
    if (record_has_fault(raw)) {
        ++dropped_bad;
    } else if (!before_first && !counter_moved) {
        ++dropped_counter;
    }
    if (answered) {
        ++results;
        non_finite_results += finite ? 0 : 1;
    }
}

std::string replay_counts::summary(const std::string& results_went) const {
    std::string text = std::to_string(read) + " records read, " + std::to_string(dropped_bad) + " dropped as bad, " +
                       std::to_string(dropped_counter) + " dropped for the counter, " + std::to_string(results) +
                       " results " + results_went + " (" + std::to_string(start_up) + " records before the first)";
    if (non_finite_results > 0) {
        text += "; " + std::to_string(non_finite_results) + " results are not finite";
    }
    return text;
}

}  // namespace tavrix::tool
