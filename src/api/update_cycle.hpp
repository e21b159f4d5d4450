#pragma once

#include "api/unit_records.hpp"
#include "output/smoothing.hpp"
#include "records/record_clock.hpp"

namespace tavrix {

constexpr std::uint8_t START_RECORDS = 50;

// One raw record (already in unit.raw) through decoding, the start-up phases
// and, once initialising or running, the processing chain.
void run_update_cycle(unit_state& unit, unit_status& status, output_trig_memo& memo);

// Measures sample_rate from the sample's counter; false drops the record.
// The first pass always sees one step.
bool update_sample_rate(const decoded_sample& sample, bool first_pass, sample_timing& timing);

}  // namespace tavrix
