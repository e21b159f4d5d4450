// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// replay --offline: the Kalman estimator run forward and backward over a
// whole recording, the two estimates of each instant combined by their
// covariances (a two-filter smoother). Each filter is weakest where it has
// seen least (its first seconds, a stretch without a usable magnetic field);
// the other has then seen most, so the combination is best exactly where the
// live filter is worst. Both filters are the live estimator unchanged, fed
// the same samples; only their attitude and its covariance are combined.
//
// The passes: the input is read once, forward, its records and decoded
// samples spilled to a scratch file of fixed-size records while the
// magnetometer's readings are surveyed; the corrections the whole recording
// supports are settled (field_correction.hpp, magnet_segments.hpp); the
// backward filter runs over the scratch file from its end in chunks and
// stores its estimates there; the forward filter runs from the start and
// each row is written as it goes, combined with the stored backward
// estimate. Memory stays the same whatever the recording's length, and a
// pipe works like a file, as the input is never read twice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/progress.hpp"
#include "formats/result_csv.hpp"
#include "session/replay_checks.hpp"

namespace tavrix::tool {

struct offline_settings {
    int mag_lag = 0;  // records the magnetometer lags behind the gyros
    std::uint8_t output_mode = 0;
};

struct offline_summary {
    replay_counts counts;
    long forward_restarts = 0;  // restarts of each filter from a sample's own directions
    long backward_restarts = 0;
};

// Reads 20-byte records from `stream` (named `stream_path` in messages;
// `records` of them when known, else 0) to its end and hands the rows to
// `out`. Nothing is handed on unless the whole input was read and holds only
// whole records. False with `error` otherwise.
bool smooth_recording(std::FILE* stream, const std::string& stream_path, std::uint64_t records,
                      const std::vector<std::uint8_t>& cal, const offline_settings& settings, row_sink& out,
                      progress_line& progress, offline_summary& summary, std::string& error);

}  // namespace tavrix::tool
