// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Driving a unit of a library_state through whole update cycles with records
// that measure chosen field vectors: with the identity calibration a channel
// reads its physical value in volts.
#pragma once

#include "api/update_cycle.hpp"
#include "support/records.hpp"

namespace tavrix::test {

// Format-0 channel codes (every channel signed) of a unit measuring `gravity`
// and `field` in sensor axes, its gyro channels at the given voltages.
inline channel_codes field_codes(const vec3& gravity, const vec3& field, float gyro_x_volts = 0.0f,
                                 float gyro_y_volts = 0.0f) {
    return codes_for_volts(channel_voltages(gravity, field, gyro_x_volts, gyro_y_volts), 0);
}

// Counts the sample counter on by one for every record fed.
struct unit_driver {
    library_state& lib;
    int unit;
    std::uint8_t counter = 0;
    result_bytes result{};

    // One record; answers what library_compute answers.
    int feed(const channel_codes& n) {
        const raw_bytes raw = format0_record(counter++, n);
        return library_compute(lib, unit, raw.data(), result.data());
    }
    // Loads a calibration record, which restarts the unit with the default
    // configuration.
    void load(const calibration_values& cal) {
        const cal_bytes record = calibration_record(cal);
        library_caldata(lib, unit, record.data());
    }
    // Feeds records until the unit answers its first result after a restart;
    // false if it never does.
    bool start(const channel_codes& n) {
        for (int i = 0; i < 2 * START_RECORDS; ++i) {
            if (feed(n) != 0) {
                return true;
            }
        }
        return false;
    }
    unit_state& state() { return lib.unit_table[unit]; }
};

}  // namespace tavrix::test
