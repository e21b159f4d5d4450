// What replay checks and counts beside running the library: calibration
// floats that are not finite, records the library drops, results that are
// not finite, and the summary it ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result_fields.hpp"

namespace tavrix::tool {

// The names of the calibration values the library reads ("magnetometer
// offset x", ...) that are NaN or infinite in a 336-byte record.
std::vector<std::string> non_finite_calibration_values(const std::uint8_t* cal);

// A record of format 0 or 1 that flags a fault on channel 0..6, which the
// library drops.
bool record_has_fault(const std::uint8_t* raw);

bool result_is_finite(const decoded_result& result);

struct replay_counts {
    std::size_t read = 0;
    std::size_t results = 0;              // records answered with a result
    std::size_t start_up = 0;             // no result yet: the unit was starting
    std::size_t dropped_bad = 0;          // a faulty channel, after start-up
    std::size_t dropped_counter = 0;      // the counter did not move, after start-up
    std::size_t non_finite_results = 0;

    // Counts one record by the library's answer.
    void add(const std::uint8_t* raw, bool answered, bool finite);
    std::string summary() const;
};

}  // namespace tavrix::tool
