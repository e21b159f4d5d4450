// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The Kalman estimator's answer to line faults over long simulated recordings
// (bench/README.md, "Kalman estimator: faults"): for each fault kind and
// seed, the worst error from 10 s and from 20 s after the fault's end and
// from 10 s after its start to its end (a magnet riding along), the
// RMS over the whole run, restarts, results that were not finite, and how
// often the true error lay within 1, 2 and 3 sigma of the reported
// uncertainty.
//
//   tavrix_kalman_faults [SECONDS [SEEDS [MAG_LAG [DIR]]]]   (default 300 6 0)
//
// With DIR, each faulty recording is also written there as FAULT.SEED.raw,
// .cal and .truth.csv, for replays of the tool (its --offline mode, say);
// a mid-run fault starts at a third of the run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/recording_files.hpp"
#include "support/kalman_fault_scenarios.hpp"

namespace {

bool write_recording(const std::string& prefix, const tavrix::sim::recording& r) {
    const tavrix::sim::recording_paths paths = tavrix::sim::paths_with_prefix(prefix);
    std::FILE* raw = std::fopen(paths.raw.c_str(), "wb");
    std::FILE* cal = std::fopen(paths.calibration.c_str(), "wb");
    std::FILE* truth = std::fopen(paths.truth.c_str(), "w");
    bool ok = raw != nullptr && cal != nullptr && truth != nullptr;
    if (ok) {
        for (const auto& record : r.records) {
            ok = ok && std::fwrite(record.data(), 1, record.size(), raw) == record.size();
        }
        ok = ok && std::fwrite(r.calibration.data(), 1, r.calibration.size(), cal) == r.calibration.size();
        tavrix::sim::write_truth_header(truth);
        for (std::size_t i = 0; i < r.truth.size(); ++i) {
            // Rows keep their record index: the truth of an inserted record repeats its neighbour's.
            tavrix::sim::truth_row row = r.truth[i];
            row.index = i;
            tavrix::sim::write_truth_row(truth, row);
        }
    }
    for (std::FILE* f : {raw, cal, truth}) {
        ok = f != nullptr && std::fclose(f) == 0 && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavrix::test;
    const std::string dir = argc > 4 ? argv[4] : "";
    fault_run_settings settings;
    settings.seconds = argc > 1 ? std::atof(argv[1]) : 300.0;
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 6;
    settings.mag_lag = argc > 3 ? std::atoi(argv[3]) : 0;
    settings.fault_at = settings.seconds / 3.0;
    std::printf("%-20s %4s %9s %9s %9s %7s %7s %6s %9s %6s %6s %6s\n", "fault", "seed", "worst@10s", "worst@20s",
                "late-in", "rms", "sigma", "starts", "nonfinite", "1sig", "2sig", "3sig");
    for (const fault_case& c : all_line_faults()) {
        for (int seed = 1; seed <= seeds; ++seed) {
            settings.seed = std::uint64_t(seed);
            const fault_outcome out = run_line_fault(c.fault, settings);
            if (!dir.empty()) {
                double fault_end_s = 0;
                const std::string prefix = dir + "/" + std::string(c.name) + "." + std::to_string(seed);
                if (!write_recording(prefix, faulty_recording(c.fault, settings, fault_end_s))) {
                    std::fprintf(stderr, "cannot write %s.*\n", prefix.c_str());
                    return 1;
                }
            }
            if (out.calibration_refused) {
                std::printf("%-20s %4d   calibration refused\n", std::string(c.name).c_str(), seed);
                continue;
            }
            std::printf("%-20s %4d %9.2f %9.2f %9.2f %7.2f %7.2f %6ld %9ld %6.2f %6.2f %6.2f\n",
                        std::string(c.name).c_str(), seed, out.worst_after_10s, out.worst_after_20s,
                        out.worst_late_in_fault, out.rms_deg, out.mean_sigma_deg, out.starts, out.non_finite_results,
                        out.sigma_share[0], out.sigma_share[1], out.sigma_share[2]);
        }
    }
    return 0;
}
