// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Where the emulated unit's records come from: a file read a record at a
// time (memory does not grow with its size) or a simulation running on the
// fly; a loop starts either again and goes on counting where it ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file_io.hpp"
#include "input/record_framer.hpp"
#include "sim/simulator.hpp"

namespace tavrix::tool {

struct record_feed {
    input_file file;
    std::size_t partial = 0;  // bytes of a last record cut short
    bool simulated = false;
    sim::simulation_settings settings;
    sim::simulation_stream simulation;
    // A loop goes on counting where the last pass ended, as a unit that kept
    // running would: the pass's own counters are shifted by `shift`, so a
    // reader sees no dropped record and no resync at the seam.
    int last_counter = -1;
    unsigned shift = 0;
    bool seam = false;
};

// The next record into `out`; false at the end of the feed (a file's
// `partial` then says whether it was cut short).
bool take_record(record_feed& feed, raw_record& out);

// The next pass of a loop starts at the top.
void rewind_feed(record_feed& feed);

}  // namespace tavrix::tool
