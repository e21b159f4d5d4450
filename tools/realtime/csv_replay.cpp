// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/csv_replay.hpp"

#include <cstdio>
#include <string>

#include "common/cli_args.hpp"
#include "common/progress.hpp"
#include "formats/result_csv.hpp"
#include "session/kalman_settings.hpp"
#include "session/recording_replay.hpp"
#include "session/replay_checks.hpp"
#include "session/replay_run.hpp"
#include "smoothing/offline_smoother.hpp"

namespace tavrix::tool {

// The record count given to the replay is the stream size divided by the record size, so trailing
// bytes that make up less than a whole record are left out of the count.
int replay_to_csv(recording_reader& recording, input_file& stream, library_session& session, int unit,
                  std::uint8_t output_mode, bool with_uncertainty, output_file& out) {
    std::string error;
    csv_row_sink rows(out.get(), output_mode, with_uncertainty);
    progress_line progress("replay");
    replay_counts counts;
    const bool done = replay_recording(recording, stream.get(), stream.path(), stream.size() / TAVRIX_RAW_RECORD_SIZE,
                                       session, unit, rows, progress, counts, error);
    progress.finish();
    // When the row sink has failed, the output is closed first and a close error is what gets
    // reported. If that close succeeds, the replay's own outcome is checked next.
    if (rows.failed() && !out.close(error)) {
        return runtime_error("replay", error);
    }
    if (!done) {
        return runtime_error("replay", error);
    }
    // The shortfall check comes before the output is closed, so a recording that falls short
    // returns 1 without reaching the close below.
    if (const std::string shortfall = replay_shortfall(counts, stream.path()); !shortfall.empty()) {
        return runtime_error("replay", shortfall);
    }
    if (!out.close(error)) {
        return runtime_error("replay", error);
    }
    // The summary is printed only once the CSV has closed without error. The warnings that follow
    // never change the exit code.
    std::fprintf(stderr, "tavrix replay: %s\n", counts.summary().c_str());
    if (recording.framed()) {
        warning("replay", framing_note(stream.path(), recording.counts()));
    }
    // The non-finite count is reported against all results, so 3 non-finite of 500 reads "3 of
    // 500".
    if (counts.non_finite_results > 0) {
        warning("replay", std::to_string(counts.non_finite_results) + " of " + std::to_string(counts.results) +
                              " results are not finite (nan or inf in the CSV)");
    }
    report_kalman_restarts("replay", session, unit);
    return EXIT_OK;
}

// The rows come from a forward and a backward pass over the whole recording, so `done` is known
// only after both passes. The same shortfall, close and summary order as replay_to_csv follows.
int replay_offline(const std::vector<std::uint8_t>& cal, int mag_lag, std::uint8_t output_mode, bool with_uncertainty,
                   input_file& stream, output_file& out) {
    offline_settings settings;
    settings.mag_lag = mag_lag;
    settings.output_mode = output_mode;
    offline_summary summary;
    std::string error;
    progress_line progress("replay");
    const std::uint64_t records = stream.size() / TAVRIX_RAW_RECORD_SIZE;
    csv_row_sink rows(out.get(), output_mode, with_uncertainty);
    const bool done =
        smooth_recording(stream.get(), stream.path(), records, cal, settings, rows, progress, summary, error);
    progress.finish();
    if (!done) {
        return runtime_error("replay", error);
    }
    const replay_counts& counts = summary.counts;
    if (const std::string shortfall = replay_shortfall(counts, stream.path()); !shortfall.empty()) {
        return runtime_error("replay", shortfall);
    }
    if (!out.close(error)) {
        return runtime_error("replay", error);
    }
    std::fprintf(stderr, "tavrix replay: %s\n", counts.summary().c_str());
    // Only the sum decides whether to warn. For example, 0 forward and 3 backward restarts gives 3
    // > 0, and the warning names both counts.
    const long restarts = summary.forward_restarts + summary.backward_restarts;
    if (restarts > 0) {
        warning("replay", "the Kalman estimator started again " + std::to_string(summary.forward_restarts) +
                              " times forward and " + std::to_string(summary.backward_restarts) +
                              " times backward from a sample's own directions");
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
