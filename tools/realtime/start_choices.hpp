// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What the start page may choose and where it leads: the values it hands to
// `live` and `calibrate`, the files they name, and whether they can track.
#pragma once

#include <string>

#include "common/settings_file.hpp"

namespace tavrix::tool {

// What the page sets, under `live`'s option names ("calibration" is its
// first argument).
constexpr const char* PAGE_SETTINGS[] = {"device", "calibration", "opentrack", "out"};

// True for a value the page may hand to `live`: text that no option
// parser can take for an option, and no control character.
bool plain_value(const std::string& value);

// A program started from the desktop works in its own folder, which the
// user never meant: a relative file name typed on the page is taken from
// the home folder instead. False when it is relative and there is none.
bool resolve_from_home(const std::string& name, std::string& value);

// Where calibration writes its new record: a name next to the old record
// that no file has yet, so no record is ever written over; the record's own
// name when there is none yet (calibration from nothing).
std::string new_record_path(const std::string& record);

// Why these settings cannot track; empty when they can.
std::string cannot_track(const settings_file& chosen);

}  // namespace tavrix::tool
