// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "smoothing/offline_smoother.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "common/file_io.hpp"
#include "common/spill_file.hpp"
#include "formats/result_csv.hpp"
#include "geometry/angle_units.hpp"
#include "kalman/estimator.hpp"
#include "records/record_clock.hpp"
#include "session/estimator_choice.hpp"
#include "session/library_session.hpp"
#include "smoothing/attitude_fusion.hpp"
#include "smoothing/field_correction.hpp"
#include "smoothing/magnet_segments.hpp"
#include "smoothing/strength_histogram.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

namespace {

constexpr std::size_t CHUNK_RECORDS = 2048;  // records per read or write of the scratch file
constexpr int PASSES = 7;

// One record of the scratch file: what the last pass needs to write its row,
// the sample both filters run on, and the backward filter's estimate.
struct spilled_record {
    std::uint8_t raw[TAVRIX_RAW_RECORD_SIZE];
    std::uint8_t has_sample;      // the record carried a new sample
    std::uint8_t counter_moved;   // its counter differs from the record before it
    std::uint8_t backward_valid;  // the backward filter held an estimate after it
    double time_s;
    sensor_sample sample;
    attitude_estimate backward;
};

using chunk_buffer = std::vector<spilled_record>;

attitude_estimate attitude_of(const kalman::filter_state& f) {
    attitude_estimate e;
    e.orientation = f.orientation;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            e.covariance[i][j] = f.covariance[i][j];
        }
    }
    return e;
}

std::unique_ptr<kalman::estimator_unit> start_unit(const std::vector<std::uint8_t>& cal, int mag_lag,
                                                   std::string& error) {
    auto unit = std::make_unique<kalman::estimator_unit>();
    kalman::estimator_settings settings;
    settings.mag_lag = mag_lag;
    if (kalman::load_calibration_record(*unit, cal.data()) == kalman::calibration_answer::unusable ||
        !kalman::configure(*unit, settings)) {
        error = "the Kalman estimator refuses this calibration record or setting";
        return nullptr;
    }
    return unit;
}

// Called for every record of every pass, as progress_line expects.
void show_progress(progress_line& progress, int pass, std::uint64_t done, std::uint64_t records) {
    const double share = records > 0 ? (pass + double(done) / double(records)) / PASSES : 0.0;
    progress.update_share(done, share);
}

// Reads the input to its end, spilling each record with its sample, and
// gathers the magnetometer's strengths. `count` is the records read.
bool read_pass(std::FILE* stream, const std::string& stream_path, std::uint64_t records,
               const std::vector<std::uint8_t>& cal, spill_file& spill, chunk_buffer& chunk, progress_line& progress,
               std::uint64_t& count, strength_histogram& recorded, std::string& error) {
    const auto unit = start_unit(cal, 0, error);
    if (!unit) {
        return false;
    }
    session_unit clock;
    std::vector<std::uint8_t> bytes(CHUNK_RECORDS * TAVRIX_RAW_RECORD_SIZE);
    count = 0;
    for (;;) {
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), stream);
        const std::size_t whole = got / TAVRIX_RAW_RECORD_SIZE;
        for (std::size_t i = 0; i < whole; ++i) {
            show_progress(progress, 0, count + i + 1, records);
            spilled_record& r = chunk[i];
            r = spilled_record{};
            std::memcpy(r.raw, bytes.data() + i * TAVRIX_RAW_RECORD_SIZE, TAVRIX_RAW_RECORD_SIZE);
            session_result row;
            advance_clock(clock, r.raw, row);
            r.time_s = row.time_s;
            r.counter_moved = row.counter_moved ? 1 : 0;
            // The estimator's own decoding, kept apart from its filter so
            // that both passes run on the same samples.
            if (read_sample(unit->input, r.raw, r.sample)) {
                r.has_sample = 1;
                const double* m = r.sample.mag;
                recorded.add(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]));
            }
        }
        if (whole > 0 && !spill.write(count, chunk.data(), whole, error)) {
            return false;
        }
        count += whole;
        if (got < bytes.size()) {
            if (std::ferror(stream) != 0) {
                error = file_error("cannot read", stream_path);
                return false;
            }
            if (got % TAVRIX_RAW_RECORD_SIZE != 0) {
                error = input_name(stream_path) + " ends with " + std::to_string(got % TAVRIX_RAW_RECORD_SIZE) +
                        " bytes, not a whole 20-byte raw record";
                return false;
            }
            break;
        }
    }
    return true;
}

// What the whole recording tells about its magnetometer readings.
struct field_corrections {
    std::optional<field_correction> whole;  // for every reading
    std::vector<magnet_segment> magnets;    // for the stretches a magnet rode with the unit
};

// The sample a filter runs on: its magnetometer reading corrected.
sensor_sample corrected_sample(const sensor_sample& sample, const field_corrections& corrections, std::uint64_t index) {
    sensor_sample s = sample;
    if (corrections.whole) {
        correct_reading(*corrections.whole, s.mag);
    }
    if (const magnet_segment* magnet = segment_at(corrections.magnets, index)) {
        for (int i = 0; i < 3; ++i) {
            s.mag[i] -= magnet->offset[std::size_t(i)];
        }
    }
    return s;
}

// Calls `use(index, sample)` for every sample of the scratch file in order,
// corrected as far as `corrections` go.
template <typename Use>
bool each_sample(spill_file& spill, std::uint64_t count, const field_corrections& corrections, chunk_buffer& chunk,
                 progress_line& progress, int pass, std::string& error, Use use) {
    for (std::uint64_t first = 0; first < count;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(CHUNK_RECORDS, count - first));
        if (!spill.read(first, chunk.data(), n, error)) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (chunk[i].has_sample) {
                use(first + i, corrected_sample(chunk[i].sample, corrections, first + i));
            }
            show_progress(progress, pass, first + i + 1, count);
        }
        first += n;
    }
    return true;
}

// The ellipsoid through the readings (their noise on the line left out),
// taken when it makes the field's strength steady over the whole recording.
bool correction_pass(spill_file& spill, std::uint64_t count, const strength_histogram& recorded, chunk_buffer& chunk,
                     progress_line& progress, field_corrections& corrections, std::string& error) {
    const double median = recorded.quantile(0.5);
    calib::quadric_sums sums;
    if (!each_sample(spill, count, corrections, chunk, progress, 1, error,
                     [&](std::uint64_t, const sensor_sample& s) { survey_reading(sums, median, s.mag); })) {
        return false;
    }
    const std::optional<field_correction> correction = fit_correction(sums);
    if (!correction) {
        return true;
    }
    strength_histogram corrected;
    direction_cover directions;
    if (!each_sample(spill, count, corrections, chunk, progress, 2, error, [&](std::uint64_t, sensor_sample s) {
            correct_reading(*correction, s.mag);
            corrected.add(std::sqrt(s.mag[0] * s.mag[0] + s.mag[1] * s.mag[1] + s.mag[2] * s.mag[2]));
            directions.add(s.mag);
        })) {
        return false;
    }
    if (worth_correcting(recorded, corrected, directions)) {
        corrections.whole = correction;
    }
    return true;
}

// The place's own field over the corrected readings, then the stretches off
// it that a magnet riding with the unit explains.
bool magnet_pass(spill_file& spill, std::uint64_t count, chunk_buffer& chunk, progress_line& progress,
                 field_corrections& corrections, std::string& error) {
    strength_histogram histogram;
    if (!each_sample(spill, count, corrections, chunk, progress, 3, error, [&](std::uint64_t, const sensor_sample& s) {
            histogram.add(std::sqrt(s.mag[0] * s.mag[0] + s.mag[1] * s.mag[1] + s.mag[2] * s.mag[2]));
        })) {
        return false;
    }
    segment_finder finder(histogram.quantile(0.5));
    if (!each_sample(spill, count, corrections, chunk, progress, 4, error,
                     [&](std::uint64_t index, const sensor_sample& s) { finder.add(index, s.mag); })) {
        return false;
    }
    finder.finish();
    corrections.magnets = finder.segments();
    return true;
}

// Runs the filter from the last record to the first. Time runs backward, so
// each step turns by the measured rates negated, over the step the forward
// filter took between the same two samples (the rates of the later one).
// The magnetometer's sample of an instant comes `mag_lag` samples later in
// the recording: the pass hands it over with the instant's own sample, and
// the backward filter runs without a lag of its own.
bool backward_pass(spill_file& spill, std::uint64_t count, const std::vector<std::uint8_t>& cal,
                   const offline_settings& settings, const field_corrections& corrections, chunk_buffer& chunk,
                   progress_line& progress, long& restarts, std::string& error) {
    const auto unit = start_unit(cal, 0, error);
    if (!unit) {
        return false;
    }
    double later_mag[kalman::MAX_MAG_LAG + 1][3] = {};
    int later_count = 0;
    bool have_later = false;
    double later_rate_y = 0.0;
    double later_rate_z = 0.0;
    double later_dt = 1.0 / RECORDS_PER_SECOND;
    for (std::uint64_t end = count; end > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(CHUNK_RECORDS, end));
        const std::uint64_t first = end - n;
        if (!spill.read(first, chunk.data(), n, error)) {
            return false;
        }
        for (std::size_t i = n; i-- > 0;) {
            show_progress(progress, 5, count - (first + i), count);
            spilled_record& r = chunk[i];
            r.backward_valid = 0;
            if (!r.has_sample) {
                continue;
            }
            sensor_sample s = corrected_sample(r.sample, corrections, first + i);
            std::memmove(later_mag[1], later_mag[0], sizeof later_mag - sizeof later_mag[0]);
            std::memcpy(later_mag[0], s.mag, sizeof later_mag[0]);
            later_count = std::min(later_count + 1, kalman::MAX_MAG_LAG + 1);
            // The last samples have no later magnetometer sample: their own is the nearest.
            std::memcpy(s.mag, later_mag[std::min(settings.mag_lag, later_count - 1)], sizeof s.mag);
            s.rate_y = -(have_later ? later_rate_y : r.sample.rate_y);
            s.rate_z = -(have_later ? later_rate_z : r.sample.rate_z);
            s.dt = later_dt;
            have_later = true;
            later_rate_y = r.sample.rate_y;
            later_rate_z = r.sample.rate_z;
            later_dt = r.sample.dt;
            kalman::estimate e;
            if (kalman::process_sample(*unit, s, e) && unit->running) {
                r.backward_valid = 1;
                r.backward = attitude_of(unit->filter);
            }
        }
        if (!spill.write(first, chunk.data(), n, error)) {
            return false;
        }
        end = first;
    }
    restarts = unit->restarts;
    return true;
}

// The estimate of one record from what the two filters hold; false when
// neither holds one.
bool combined_estimate(const spilled_record& r, bool forward_valid, const attitude_estimate& forward,
                       attitude_estimate& out) {
    if (forward_valid && r.backward_valid) {
        if (fuse_attitudes(forward, r.backward, out)) {
            return true;
        }
        out = total_sigma(forward) <= total_sigma(r.backward) ? forward : r.backward;
        return true;
    }
    if (forward_valid || r.backward_valid) {
        out = forward_valid ? forward : r.backward;
        return true;
    }
    return false;
}

// Runs the forward filter and writes the rows in order, each combining the
// two filters. A record without a new sample answers the last row again, as
// the live estimator does; one whose sample neither filter could use answers
// the last orientation with the widest doubt.
bool forward_pass(spill_file& spill, std::uint64_t count, const std::vector<std::uint8_t>& cal,
                  const offline_settings& settings, const field_corrections& corrections, row_sink& out,
                  chunk_buffer& chunk, progress_line& progress, offline_summary& summary, std::string& error) {
    const auto unit = start_unit(cal, settings.mag_lag, error);
    if (!unit) {
        return false;
    }
    replay_counts& counts = summary.counts;
    out.begin();
    bool answered_before = false;
    decoded_result last_result;
    double last_sigma = geometry::HALF_TURN;
    for (std::uint64_t first = 0; first < count;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(CHUNK_RECORDS, count - first));
        if (!spill.read(first, chunk.data(), n, error)) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            show_progress(progress, 6, first + i + 1, count);
            const spilled_record& r = chunk[i];
            session_result row;
            row.index = std::size_t(first + i);
            row.time_s = r.time_s;
            row.counter_moved = r.counter_moved != 0;
            bool forward_valid = false;
            attitude_estimate forward;
            if (r.has_sample) {
                kalman::estimate ignored;
                forward_valid =
                    kalman::process_sample(*unit, corrected_sample(r.sample, corrections, first + i), ignored) &&
                    unit->running;
                if (forward_valid) {
                    forward = attitude_of(unit->filter);
                }
            }
            attitude_estimate e;
            if (r.has_sample && combined_estimate(r, forward_valid, forward, e)) {
                last_result = kalman_orientation_fields(e.orientation, settings.output_mode);
                last_sigma = std::min(total_sigma(e), geometry::HALF_TURN);
                answered_before = true;
            } else if (r.has_sample) {
                last_sigma = geometry::HALF_TURN;
            }
            if (answered_before) {
                row.answer = TAVRIX_OK;
                row.result = last_result;
                row.uncertainty_rad = last_sigma;
            }
            out.add(row);
            counts.add(r.raw, row.counter_moved, answered_before,
                       !answered_before || (result_is_finite(row.result) && std::isfinite(row.uncertainty_rad)));
        }
        first += n;
    }
    summary.forward_restarts = unit->restarts;
    return true;
}

}  // namespace

bool smooth_recording(std::FILE* stream, const std::string& stream_path, std::uint64_t records,
                      const std::vector<std::uint8_t>& cal, const offline_settings& settings, row_sink& out,
                      progress_line& progress, offline_summary& summary, std::string& error) {
    spill_file spill(sizeof(spilled_record));
    if (!spill.open(error)) {
        return false;
    }
    chunk_buffer chunk(CHUNK_RECORDS);
    std::uint64_t count = 0;
    strength_histogram recorded;
    field_corrections corrections;
    return read_pass(stream, stream_path, records, cal, spill, chunk, progress, count, recorded, error) &&
           correction_pass(spill, count, recorded, chunk, progress, corrections, error) &&
           magnet_pass(spill, count, chunk, progress, corrections, error) &&
           backward_pass(spill, count, cal, settings, corrections, chunk, progress, summary.backward_restarts, error) &&
           forward_pass(spill, count, cal, settings, corrections, out, chunk, progress, summary, error);
}

}  // namespace tavrix::tool
