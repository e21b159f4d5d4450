// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// live's road from its sinks' side: the outputs and the raw capture opened,
// the loop run (realtime/live_loop), then each closed, an existing file
// replaced only by records.
#pragma once

#include <cstdint>
#include <string>

#include "outputs/output_set.hpp"
#include "realtime/live_loop.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

// Opens the live outputs (what fails closes what opened, and is said), then
// takes stop requests and names the page; live and replay --realtime.
bool start_outputs(const char* command, const output_options& wanted, std::uint8_t output_mode, bool several_units,
                   int first_unit, output_set& outputs);

// `raw_path` empty: no raw capture. Exit code: the loop's, or 1 when an
// output cannot be opened or closed.
int run_live_road(live_settings settings, library_session& session, const output_options& wanted,
                  std::uint8_t output_mode, const std::string& raw_path);

}  // namespace tavrix::tool
