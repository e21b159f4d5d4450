// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "support/kalman_fault_scenarios.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "records/record_clock.hpp"
#include "sim/simulator.hpp"
#include "support/kalman_unit_driver.hpp"

namespace tavrix::test {

namespace {

// This table pairs each fault name with its kind, one for each case in faulty_recording's switch,
// and all_line_faults hands it out.
constexpr fault_case FAULTS[] = {
    {"clean", line_fault::clean},
    {"random_records", line_fault::random_records},
    {"strong_field_start", line_fault::strong_field_start},
    {"strong_field_middle", line_fault::strong_field_middle},
    {"corrupt_start", line_fault::corrupt_start},
    {"nan_mag_offset", line_fault::nan_mag_offset},
    {"nan_accel_offset", line_fault::nan_accel_offset},
    {"long_gap", line_fault::long_gap},
    {"riding_magnet", line_fault::riding_magnet},
};

// A magnet a few centimetres off the sensor: half the place's field, in no
// axis's direction.
constexpr geometry::vector3 RIDING_MAGNET = {0.4, -0.3, 0.2};

// Equal seconds and seed give the same motion and noise. So a recording made with another field
// strength or hard iron can lend its records to a clean run sample for sample.
sim::recording clean_recording(const fault_run_settings& settings, double field_strength = 1.0,
                               const geometry::vector3& hard_iron = {}) {
    sim::simulation_settings s = sim::typical_settings(sim::profile_id::mixed);
    s.seconds = settings.seconds;
    s.seed = settings.seed;
    s.field.magnetic_strength = field_strength;
    s.mag_distortion.hard_iron = hard_iron;
    return sim::simulate_recording(s);
}

// Records [from, from + count) take their bytes from `other`, a recording
// of the same motion and noise.
void splice(sim::recording& r, const sim::recording& other, std::size_t from, std::size_t count) {
    // Only record bytes are copied; the truth rows stay as they were. The loop stops at the end of
    // r.
    for (std::size_t i = from; i < from + count && i < r.records.size(); ++i) {
        r.records[i] = other.records[i];
    }
}

void put_nan(sim::cal_bytes& cal, std::size_t offset) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Writes the NaN's float bytes at a byte offset in the calibration record; the two NaN-offset
    // faults use offsets 32 and 160.
    std::memcpy(cal.data() + offset, &nan, sizeof nan);
}

// Records [from, from + count) as in a stronger field.
void splice_strong_field(sim::recording& r, const fault_run_settings& settings, std::size_t from, std::size_t count) {
    // The spliced records come from a run whose field is 1.5 times as strong.
    splice(r, clean_recording(settings, 1.5), from, count);
}

// A format-0 record of random 7-bit bytes whose channels all read as sound,
// so that every value reaches the estimator: its counter random too.
sim::record_bytes line_noise_record(sim::prng& g) {
    sim::record_bytes record;
    for (auto& b : record) {
        // Each byte is masked to 7 bits before the header bytes are narrowed below.
        b = static_cast<std::uint8_t>(sim::next_bits(g) & 0x7F);
    }
    record[0] &= 0x40;  // format 0, the counter's low bit
    record[2] = 0;      // no channel fault
    record[3] = 0;
    return record;
}

double error_rad(const kalman::quaternion& estimated, const sim::truth_row& truth) {
    // Truth angles are in degrees. The error is the angle, in radians, between the estimate and
    // the true pose's quaternion.
    const kalman::quaternion t =
        pose_quaternion(sim::pose_degrees(truth.azimuth_deg, truth.elevation_deg, truth.roll_deg));
    return geometry::angle_between(estimated, t);
}

}  // namespace

std::span<const fault_case> all_line_faults() { return FAULTS; }

sim::recording faulty_recording(line_fault fault, const fault_run_settings& settings, double& fault_end_s) {
    sim::recording r = clean_recording(settings);
    const std::size_t n = r.records.size();
    // at is the fault's start as a record index, fault_at seconds times RECORDS_PER_SECOND, and
    // second is one second of records.
    const auto at = std::size_t(settings.fault_at * RECORDS_PER_SECOND);
    const auto second = std::size_t(RECORDS_PER_SECOND);
    // A separate generator, seeded from the run's seed, makes the noise bytes, so equal settings
    // give the same faulty stream.
    sim::prng bytes = sim::seeded_prng(settings.seed * 7919 + 17);
    // Where in the stream the fault is over; truth indexes are record indexes.
    std::size_t fault_end = 0;
    switch (fault) {
        case line_fault::clean:
        case line_fault::nan_mag_offset:
        case line_fault::nan_accel_offset:
            break;
        case line_fault::random_records:
            // The counter is noise too: with a counter that stands still,
            // all but the first record would be dropped unread.
            for (std::size_t i = at; i < at + second && i < n; ++i) {
                r.records[i] = line_noise_record(bytes);
            }
            fault_end = at + second;
            break;
        case line_fault::strong_field_start:
            splice_strong_field(r, settings, 0, second);
            fault_end = second;
            break;
        case line_fault::strong_field_middle:
            splice_strong_field(r, settings, at, 5 * second);
            fault_end = at + 5 * second;
            break;
        // Six noise records are put in front, each paired with a copy of the first truth row, so
        // records and truth stay aligned index for index.
        case line_fault::corrupt_start: {
            for (int k = 0; k < 6; ++k) {
                r.records.insert(r.records.begin(), line_noise_record(bytes));
                r.truth.insert(r.truth.begin(), r.truth.front());
            }
            fault_end = 6;
            break;
        }
        case line_fault::long_gap:
            // Two seconds of records are erased together with their truth rows, so index at now
            // names the first record after the gap.
            r.records.erase(r.records.begin() + long(at), r.records.begin() + long(at + 2 * second));
            r.truth.erase(r.truth.begin() + long(at), r.truth.begin() + long(at + 2 * second));
            fault_end = at;
            break;
        case line_fault::riding_magnet:
            splice(r, clean_recording(settings, 1.0, RIDING_MAGNET), at, 20 * second);
            fault_end = at + 20 * second;
            break;
    }
    if (fault == line_fault::nan_mag_offset) {
        put_nan(r.calibration, 32);
    }
    if (fault == line_fault::nan_accel_offset) {
        put_nan(r.calibration, 160);
    }

    // This is the time of the first record past the fault, or 0 when that index is past the end.
    // The clean and NaN cases leave the index at 0, which gives the first row's time.
    fault_end_s = fault_end < r.truth.size() ? r.truth[fault_end].time_s : 0.0;
    return r;
}

// Replays the faulty recording through a fresh estimator unit set to the run's mag_lag. Each
// estimate is scored against the truth row with the same index.
fault_outcome run_line_fault(line_fault fault, const fault_run_settings& settings) {
    fault_outcome out;
    const sim::recording r = faulty_recording(fault, settings, out.fault_end_s);
    auto unit = std::make_unique<kalman::estimator_unit>();
    kalman::estimator_settings estimator;
    estimator.mag_lag = settings.mag_lag;
    kalman::configure(*unit, estimator);
    // A refused calibration ends the run, with every other outcome field left at its default.
    if (kalman::load_calibration_record(*unit, r.calibration.data()) == kalman::calibration_answer::unusable) {
        out.calibration_refused = true;
        return out;
    }
    double sum_squares = 0;
    double sum_sigma = 0;
    long within[3] = {};
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        kalman::estimate e;
        // A record that yields no estimate is neither counted nor scored.
        if (!kalman::process_record(*unit, r.records[i].data(), e)) {
            continue;
        }
        ++out.results;
        // Non-finite estimates are counted but kept out of every average.
        if (!kalman::all_finite(e)) {
            ++out.non_finite_results;
            continue;
        }
        if (e.flags & kalman::RESTARTED) {
            ++out.starts;
        }
        const double error = error_rad(e.orientation, r.truth[i]);
        sum_sigma += e.uncertainty;
        sum_squares += error * error;
        // within[k] counts estimates whose error is at most k + 1 times the reported uncertainty,
        // that is 1, 2 and 3 sigma.
        for (int k = 0; k < 3; ++k) {
            within[k] += error <= (k + 1) * e.uncertainty ? 1 : 0;
        }
        const double t = r.truth[i].time_s;
        const double degrees = error * sim::DEGREES_PER_RADIAN;
        // These track the worst error from 20 s and from 10 s after the fault ends. The last check
        // tracks it inside the fault once 10 s have passed since its start, so a fault shorter
        // than that leaves it at its default.
        if (t >= out.fault_end_s + 20.0) {
            out.worst_after_20s = std::fmax(out.worst_after_20s, degrees);
        }
        if (t >= out.fault_end_s + 10.0) {
            out.worst_after_10s = std::fmax(out.worst_after_10s, degrees);
        }
        if (t >= settings.fault_at + 10.0 && t < out.fault_end_s) {
            out.worst_late_in_fault = std::fmax(out.worst_late_in_fault, degrees);
        }
    }
    const long finite = out.results - out.non_finite_results;
    // With no finite estimates the averages keep their defaults and nothing is divided by zero.
    // rms and mean sigma come out in degrees.
    if (finite > 0) {
        out.rms_deg = std::sqrt(sum_squares / double(finite)) * sim::DEGREES_PER_RADIAN;
        out.mean_sigma_deg = sum_sigma / double(finite) * sim::DEGREES_PER_RADIAN;
        for (int k = 0; k < 3; ++k) {
            out.sigma_share[k] = double(within[k]) / double(finite);
        }
    }
    return out;
}

}  // namespace tavrix::test
