// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/recording_files.hpp"

namespace tavrix::sim {

recording_paths paths_with_prefix(const std::string& prefix) {
    // Fields follow recording_paths order: prefix "run" gives run.raw, run.cal and run.truth.csv.
    return {prefix + ".raw", prefix + ".cal", prefix + ".truth.csv"};
}

void write_truth_header(std::FILE* out) { std::fprintf(out, "%s\n", TRUTH_CSV_HEADER); }

void write_truth_row(std::FILE* out, const truth_row& row) {
    // The index goes through unsigned long long to match %llu; angles get six decimals and
    // `moving` is written as 0 or 1.
    std::fprintf(out, "%llu,%.6f,%.6f,%.6f,%.6f,%d\n", static_cast<unsigned long long>(row.index), row.time_s,
                 row.azimuth_deg, row.elevation_deg, row.roll_deg, row.moving ? 1 : 0);
}

void write_simulation(const simulation_settings& settings, const recording_outputs& out,
                      const std::function<void(std::uint64_t)>& on_record) {
    simulation_stream stream = start_simulation(settings);
    // The calibration record is written once, before any raw record, and the CSV header before any
    // row, so row n of the truth file describes record n of the raw file.
    std::fwrite(stream.calibration_record.data(), 1, stream.calibration_record.size(), out.calibration);
    write_truth_header(out.truth);
    stream_record record;
    std::uint64_t written = 0;
    while (next_record(stream, record)) {
        std::fwrite(record.bytes.data(), 1, record.bytes.size(), out.raw);
        write_truth_row(out.truth, record.truth);
        // The count advances only when a callback is given, and it reports 1, 2, 3 and so on after
        // each record.
        if (on_record) {
            on_record(++written);
        }
    }
}

}  // namespace tavrix::sim
