// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// calibrate on a live unit: records from a serial line, a TCP stream or an
// input as they arrive, the fit redone four times a second, and the page that
// shows it and writes the new record when asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/record_source.hpp"

namespace tavrix::tool {

struct live_calibration_settings {
    source_address source;
    int baud = 115200;
    std::string http;  // [ADDR:]PORT of the page; empty: none
    std::string out_path;
    std::vector<std::uint8_t> cal;  // the unit's present record, or the nominal one
    bool from_nothing = false;      // the unit has no record of its own
};

// With a page: runs until SIGINT or SIGTERM (or the end of an input) and
// writes only when the page asks, exit 0. Without: at the stop or the end of
// the input, fits and writes like a recording (exit 3 when refused).
int run_live_calibration(const live_calibration_settings& settings);

}  // namespace tavrix::tool
