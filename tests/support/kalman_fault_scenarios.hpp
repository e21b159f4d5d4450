// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Faults a live serial line or the unit's surroundings bring, laid over one
// clean simulated recording, and the Kalman estimator's answer to each: how
// far off it is once the fault is over, and whether any result carried a
// value that is not a number. The unit tests run these on short recordings;
// bench/kalman_faults runs them on long ones over several seeds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kalman/estimator.hpp"
#include "sim/simulator.hpp"

namespace tavrix::test {

enum class line_fault {
    clean,
    random_records,       // one second of random format-0 records (sound channels, counter noise too)
    strong_field_start,   // the field 1.5 times as strong for the first second
    strong_field_middle,  // the same for five seconds mid-run
    corrupt_start,        // six random format-0 records (sound channels) before the clean stream
    nan_mag_offset,       // the calibration record's magnetometer offset is NaN
    nan_accel_offset,     // the same for the accelerometer
    long_gap,             // two seconds of records lost
    riding_magnet,        // a magnet fixed to the unit for twenty seconds mid-run (a hard-iron offset)
};

struct fault_case {
    std::string_view name;
    line_fault fault;
};

std::span<const fault_case> all_line_faults();

struct fault_run_settings {
    double seconds = 60.0;   // the clean recording (the mixed profile, typical unit)
    double fault_at = 20.0;  // where a mid-run fault starts
    std::uint64_t seed = 1;  // of the recording's noise and the fault's bytes
    int mag_lag = 0;
};

struct fault_outcome {
    bool calibration_refused = false;
    long results = 0;
    long non_finite_results = 0;     // a result with any field not finite
    double fault_end_s = 0;          // recording time the fault is over
    double worst_after_20s = 0;      // degrees, worst error from 20 s after the fault's end
    double worst_after_10s = 0;      // degrees, from 10 s after
    double worst_late_in_fault = 0;  // degrees, from 10 s after the fault's start to its end
    double rms_deg = 0;              // over every result
    long starts = 0;                 // results with RESTARTED set
    double sigma_share[3] = {};      // share of results whose true error lies within 1, 2, 3 sigma
    double mean_sigma_deg = 0;       // the reported uncertainty's mean
};

fault_outcome run_line_fault(line_fault fault, const fault_run_settings& settings);

// The clean recording with the fault laid over it; `fault_end_s` is the
// recording time the fault is over.
sim::recording faulty_recording(line_fault fault, const fault_run_settings& settings, double& fault_end_s);

}  // namespace tavrix::test
