// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// replay --offline: the Kalman estimator run forward and backward over a
// whole recording, the two estimates of each instant combined by their
// covariances. Each filter is weakest where it has seen least (its first
// seconds, a stretch without a usable magnetic field); the other has then
// seen most, so the combination is best exactly where the live filter is
// worst.
//
// The input is read once, forward; its decoded samples and the forward
// estimates go to a scratch file of fixed-size records, the backward pass
// reads that file from its end in chunks and adds its estimates, and the
// last pass writes the rows in order. Memory stays the same whatever the
// recording's length; a pipe works like a file, as nothing is read twice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/progress.hpp"
#include "session/replay_checks.hpp"

namespace tavrix::tool {

struct offline_settings {
    int mag_lag = 0;  // records the magnetometer lags behind the gyros
    std::uint8_t output_mode = 0;
    bool with_uncertainty = false;
};

struct offline_summary {
    replay_counts counts;
    long forward_restarts = 0;  // restarts of each filter from a sample's own directions
    long backward_restarts = 0;
};

// Reads 20-byte records from `stream` (named `stream_path` in messages;
// `records` of them when known, else 0) to its end and writes the CSV rows,
// header first, to `out`. Nothing is written unless the whole input was
// read and holds only whole records. False with `error` otherwise.
bool smooth_recording(std::FILE* stream, const std::string& stream_path, std::uint64_t records,
                      const std::vector<std::uint8_t>& cal, const offline_settings& settings, std::FILE* out,
                      progress_line& progress, offline_summary& summary, std::string& error);

}  // namespace tavrix::tool
