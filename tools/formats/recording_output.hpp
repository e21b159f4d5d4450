// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A recording written to its three files (raw stream, calibration record,
// truth CSV), each through a temporary file, all three put in place only once
// all are complete, with progress on a terminal. What fills them is the
// caller's: the simulator, for simulate and demo.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tavrix::tool {

// Writes the three open files, telling `done` how many of the records are written so far.
using recording_filler = std::function<void(std::FILE* raw, std::FILE* calibration, std::FILE* truth,
                                            const std::function<void(std::uint64_t done)>& progress)>;

bool write_recording(const char* command, const std::string& raw_path, const std::string& calibration_path,
                     const std::string& truth_path, std::uint64_t records, const recording_filler& fill,
                     std::string& error);

}  // namespace tavrix::tool
