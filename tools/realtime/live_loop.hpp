// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live run: every source polled at once, bytes framed into records, each
// record through its library unit and out to the outputs as it arrives.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "input/record_source.hpp"
#include "outputs/output_set.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

struct live_settings {
    std::vector<source_address> sources;  // one per unit, units assigned
    int baud = 115200;
    bool once = false;  // a source that is missing or goes away ends the run with 1
    // --raw: the one unit's whole records, as framed, go here too (nullptr: nowhere).
    std::FILE* raw = nullptr;
};

// Runs until SIGINT or SIGTERM (exit 0), standard input ends (0), or with
// `once` a source fails (1). Prints a status line on a terminal and a summary.
int run_live_loop(const live_settings& settings, library_session& session, output_set& outputs);

}  // namespace tavrix::tool
