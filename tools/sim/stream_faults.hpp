// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Faults of the link: dropped, repeated and faulty records.
#pragma once

#include "sim/prng.hpp"
#include "sim/record_encoding.hpp"

namespace tavrix::sim {

// Probabilities per record, each 0..1; they are tried in this order.
struct stream_fault_rates {
    double drop = 0;
    double repeat = 0;
    double fault = 0;
};

enum class record_fate { keep, drop, repeat, fault };

record_fate choose_fate(const stream_fault_rates& rates, prng& g);

// Marks one of the channels 0..6 faulty the way the format reports it:
// a bit of the fault byte in format 0, the fault code 16383 in format 1.
// Such a record is one the library must drop.
void mark_faulty(record_bytes& record, int format, prng& g);

}  // namespace tavrix::sim
