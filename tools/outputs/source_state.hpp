// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What the pages say about the line a unit's bytes come on: a person turning
// the unit must see at once when it went away, not a frozen count under
// "connected".
#pragma once

#include <string>

namespace tavrix::tool {

struct source_state {
    std::string name;    // the device, HOST:PORT or file, as the options gave it
    std::string state;   // "opening", "open", "waiting", "silent", "lost" or "ended"
    double seconds = 0;  // how long it has been in that state (quiet, or lost); 0 when open
    std::string detail;  // a sentence for the page, e.g. "no bytes for 7 s: is the unit on, is this its port?"
};

// One line for a person, the same on both pages: "/dev/pts/3: silent for
// 7 s (no bytes for 7 s: is the unit on, is this its port?)".
std::string source_state_text(const source_state& source);

// {"name":…,"state":…,"seconds":…,"detail":…,"text":…}
std::string source_state_json(const source_state& source);

// `object_json` (a JSON object the tool wrote) with `"source":…` as its first
// member, so the calibration page's state carries the line's state too.
std::string with_source_state(const std::string& object_json, const source_state& source);

}  // namespace tavrix::tool
