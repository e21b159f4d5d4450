// The files of a recording: the raw stream (concatenated 20-byte records),
// the 336-byte calibration record and the truth CSV.
#pragma once

#include <cstdio>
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

// Runs the simulation straight into the three files, one record at a time.
// On failure answers false with a message naming the file in `error`.
bool write_simulation(const simulation_settings& settings, const recording_paths& paths, std::string& error);

}  // namespace tavrix::sim
