// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The files of a recording: the raw stream (concatenated 20-byte records),
// the 336-byte calibration record and the truth CSV.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/simulator.hpp"

namespace tavrix::sim {

constexpr const char* TRUTH_CSV_HEADER = "index,time_s,azimuth_deg,elevation_deg,roll_deg,moving";

struct recording_paths {
    std::string raw;
    std::string calibration;
    std::string truth;
};

// PREFIX.raw, PREFIX.cal and PREFIX.truth.csv.
recording_paths paths_with_prefix(const std::string& prefix);

void write_truth_header(std::FILE* out);
void write_truth_row(std::FILE* out, const truth_row& row);

// The three files, open for writing.
struct recording_outputs {
    std::FILE* raw;
    std::FILE* calibration;
    std::FILE* truth;
};

// Runs the simulation straight into the three files, one record at a time;
// `on_record`, if given, hears how many records are written so far. The
// caller checks and closes the files.
void write_simulation(const simulation_settings& settings, const recording_outputs& out,
                      const std::function<void(std::uint64_t)>& on_record = {});

}  // namespace tavrix::sim
