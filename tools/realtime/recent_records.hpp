// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The start page's list of calibration records used last, newest first,
// kept in a file of one path a line beside the settings. The list is a
// convenience: a file that cannot be read or written is no error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tavrix::tool {

constexpr std::size_t MAX_RECENT = 8;

// The list kept at `path`; empty when there is none or it cannot be read.
std::vector<std::string> read_recent_records(const std::string& path);

// Puts `record` first in `recent` (once, at most MAX_RECENT kept) and
// writes the list to `path`.
void remember_recent_record(std::vector<std::string>& recent, const std::string& record, const std::string& path);

}  // namespace tavrix::tool
