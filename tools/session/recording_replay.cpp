// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "session/recording_replay.hpp"

#include "common/file_io.hpp"

namespace tavrix::tool {

// Returns true at the end of the recording or as soon as the sink stops taking rows. It returns
// false, with `error` set, only when the file reports a read error or ends inside a record.
// `records` only feeds the progress line.
bool replay_recording(recording_reader& recording, std::FILE* file, const std::string& path, std::uint64_t records,
                      library_session& session, int unit, row_sink& out, progress_line& progress, replay_counts& counts,
                      std::string& error) {
    out.begin();
    raw_record raw;
    int resync_steps = 0;
    while (!out.failed() && recording.next(raw, resync_steps)) {
        // A positive resync_steps means the reader skipped bytes to find a record boundary before
        // this record, so the session's clock is resynced before the record is processed.
        if (resync_steps > 0) {
            resync_clock(session, unit, resync_steps);
        }
        const session_result row = process_record(session, unit, raw.data());
        out.add(row);
        const bool answered = row.answer == TAVRIX_OK;
        // An unanswered row counts as finite, so only answered rows with a NaN or infinite value
        // add to the non-finite count.
        counts.add(raw.data(), row.counter_moved, answered, !answered || result_is_finite(row.result));
        progress.update(counts.read, records);
    }
    if (out.failed()) {
        // A reader gone or a full disk: nothing more can arrive.
        return true;
    }
    // next() returning false can mean either the end of the file or a read error, and only ferror
    // tells them apart.
    if (std::ferror(file) != 0) {
        error = file_error("cannot read", path);
        return false;
    }
    if (recording.trailing_bytes() != 0) {
        error = input_name(path) + " ends with " + std::to_string(recording.trailing_bytes()) +
                " bytes, not a whole 20-byte raw record";
        return false;
    }
    return true;
}

}  // namespace tavrix::tool
