#pragma once

#include "api/unit_records.hpp"

namespace tavrix {

// Decodes `raw` into volts, sample_counter, counter_modulus and
// channel_faults. Answers false for a record with a fault on channels 0..6.
// A record of an unknown format decodes nothing and is good.
bool decode_raw_record(unit_state& unit);

// The voltage of a 14-bit channel value n: n in the top 14 bits of a 16-bit
// word, read signed or unsigned, times 5 / 65536.
float channel_volts(unsigned n, bool is_signed);

}  // namespace tavrix
