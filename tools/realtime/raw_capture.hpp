// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// record's road: one source through the framer into a file of whole
// records, written in one step at the stop or the source's end.
#pragma once

#include <string>

#include "input/record_source.hpp"

namespace tavrix::tool {

struct raw_capture_settings {
    source_address source;
    int baud = 115200;
    std::string out_path;
};

// Exit code: 0 written; 1 when no record came, the source failed (the
// records before it are still written) or on a file error.
int run_raw_capture(const raw_capture_settings& settings);

}  // namespace tavrix::tool
