#pragma once

#include "api/unit_records.hpp"
#include "output/smoothing.hpp"

namespace tavrix {

// The counter rate: sample_rate is this over the counter steps since the
// last processed record.
constexpr double COUNTER_RATE_HZ = 160.0;
constexpr std::uint8_t START_RECORDS = 50;

// One raw record (already in unit.raw) through decoding, the start-up phases
// and, once initialising or running, the processing chain.
void run_update_cycle(unit_state& unit, unit_status& status, output_trig_memo& memo);
void run_update_cycle(unit_state& unit, unit_status& status);

// Measures sample_rate from the counter; false drops the record.
bool update_sample_rate(unit_state& unit, std::uint8_t phase);

}  // namespace tavrix
