// The Kalman estimator's answer to line faults over long simulated recordings
// (bench/README.md, "Kalman estimator: faults"): for each fault kind and
// seed, the worst error from 10 s and from 20 s after the fault's end, the
// RMS over the whole run, restarts, results that were not finite, and how
// often the true error lay within 1, 2 and 3 sigma of the reported
// uncertainty.
//
//   tavrix_kalman_faults [SECONDS [SEEDS [MAG_LAG]]]   (default 300 6 0)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/kalman_fault_scenarios.hpp"

int main(int argc, char** argv) {
    using namespace tavrix::test;
    fault_run_settings settings;
    settings.seconds = argc > 1 ? std::atof(argv[1]) : 300.0;
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 6;
    settings.mag_lag = argc > 3 ? std::atoi(argv[3]) : 0;
    settings.fault_at = settings.seconds / 3.0;
    std::printf("%-20s %4s %9s %9s %7s %7s %6s %9s %6s %6s %6s\n", "fault", "seed", "worst@10s", "worst@20s", "rms",
                "sigma", "starts", "nonfinite", "1sig", "2sig", "3sig");
    for (const fault_case& c : all_line_faults()) {
        for (int seed = 1; seed <= seeds; ++seed) {
            settings.seed = std::uint64_t(seed);
            const fault_outcome out = run_line_fault(c.fault, settings);
            if (out.calibration_refused) {
                std::printf("%-20s %4d   calibration refused\n", std::string(c.name).c_str(), seed);
                continue;
            }
            std::printf("%-20s %4d %9.2f %9.2f %7.2f %7.2f %6ld %9ld %6.2f %6.2f %6.2f\n", std::string(c.name).c_str(),
                        seed, out.worst_after_10s, out.worst_after_20s, out.rms_deg, out.mean_sigma_deg, out.starts,
                        out.non_finite_results, out.sigma_share[0], out.sigma_share[1], out.sigma_share[2]);
        }
    }
    return 0;
}
