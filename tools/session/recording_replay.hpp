// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// replay's loop over a recording, shared by the tool and the replay library so
// that both read the same records (framed when the recording does not start
// on a record boundary), give the same rows and stop at the same faults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/progress.hpp"
#include "formats/result_csv.hpp"
#include "input/recording_reader.hpp"
#include "session/library_session.hpp"
#include "session/replay_checks.hpp"

namespace tavrix::tool {

// Runs the records `recording` reads from `file` (`records` of them when
// known, else 0) through `unit` of `session`, each row to `out`, to the end or
// to the first row `out` could not take. False with `error` when the recording
// cannot be read or ends inside a record; a sink that failed is the caller's
// to report (out.failed()).
bool replay_recording(recording_reader& recording, std::FILE* file, const std::string& path, std::uint64_t records,
                      library_session& session, int unit, row_sink& out, progress_line& progress, replay_counts& counts,
                      std::string& error);

}  // namespace tavrix::tool
