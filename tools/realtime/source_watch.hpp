// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The state of a unit's line as the pages show it, from what a loop knows of
// it at a moment: open and delivering, open and waiting for bytes, silent
// for long enough that no unit talks on it, lost and tried again, or ended.
#pragma once

#include <string>

#include "input/record_source.hpp"
#include "input/source_stage.hpp"
#include "outputs/source_state.hpp"

namespace tavrix::tool {

struct source_watch {
    bool open = false;        // opened and being read
    bool ended = false;       // read to its end, or closed for good
    bool retrying = false;    // not there, or failed: tried again every second
    bool bytes_came = false;  // bytes since it was last opened
    double quiet_s = 0;       // open: seconds since it was opened or last sent bytes; retrying: since it failed
    std::string why;          // retrying or ended: why, as the warning said it
};

source_state source_state_of(const source_address& source, const source_watch& watch);

// What the source stage knows of its source, as the pages show it.
source_watch watch_of(const source_status& status);
source_state page_state_of(const source_stage& stage, source_clock::time_point now);

}  // namespace tavrix::tool
