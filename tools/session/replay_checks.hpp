// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What replay checks and counts beside running the library: calibration
// floats that are not finite, records the library drops, results that are
// not finite, and the summary it ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/result_fields.hpp"

namespace tavrix::tool {

// The names of the calibration values the library reads ("magnetometer
// offset x", ...) that are NaN or infinite in a 336-byte record.
std::vector<std::string> non_finite_calibration_values(const std::uint8_t* cal);

// A record of format 0 or 1 that flags a fault on channel 0..6, which the
// library drops.
bool record_has_fault(const std::uint8_t* raw);

bool result_is_finite(const decoded_result& result);

// A running unit answers a record it drops with its last result again, so
// drops are told from the records themselves.
struct replay_counts {
    std::size_t read = 0;
    std::size_t results = 0;             // rows written with a result
    std::size_t start_up = 0;            // records before the first result
    std::size_t dropped_bad = 0;         // a faulty channel, also during start-up
    std::size_t dropped_counter = 0;     // the counter did not move, once running
    std::size_t non_finite_results = 0;  // rows with a NaN or infinite value

    // Counts one record: `counter_moved` is false when its counter equals
    // the record before it (or it has a format the library does not know).
    void add(const std::uint8_t* raw, bool counter_moved, bool answered, bool finite);
    // RESULTS_WENT says where the results went ("written" to a CSV).
    std::string summary(const std::string& results_went = "written") const;
};

}  // namespace tavrix::tool
