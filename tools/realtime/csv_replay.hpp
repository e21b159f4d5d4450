// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// replay's road into a CSV: a recording read through the framer, each record
// through the session into the rows; or, with --offline, the Kalman
// estimator forward and backward over the whole recording. Each ends with
// the summary and its warnings on standard error.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_io.hpp"
#include "input/recording_reader.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

// `recording` reads `stream` (started by the caller when it may frame it);
// `unit` of `session` is loaded. Exit code: 0, or 1 with the message said.
int replay_to_csv(recording_reader& recording, input_file& stream, library_session& session, int unit,
                  std::uint8_t output_mode, bool with_uncertainty, output_file& out);

// --offline: the rows come once the whole input is read.
int replay_offline(const std::vector<std::uint8_t>& cal, int mag_lag, std::uint8_t output_mode, bool with_uncertainty,
                   input_file& stream, output_file& out);

}  // namespace tavrix::tool
