// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// replay: a raw stream and a calibration record through a fresh library
// instance, one CSV row per record.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "input/recording_reader.hpp"
#include "platform/platform_words.hpp"
#include "realtime/csv_replay.hpp"
#include "realtime/realtime_replay.hpp"
#include "session/estimator_choice.hpp"
#include "session/kalman_settings.hpp"
#include "session/library_session.hpp"
#include "session/replay_checks.hpp"
#include "session/replay_config.hpp"
#include "session/replay_run.hpp"

namespace tavrix::tool {

namespace {

// The single library slot that every call below uses, from loading the calibration through to
// replay_realtime and replay_to_csv.
constexpr int UNIT = 0;

command_usage replay_usage() {
    // Built in a variable rather than returned at once, because the shared config and realtime
    // options are appended below. Two positionals are required: the stream and the calibration.
    command_usage usage{
        "replay",
        "STREAM CALIBRATION [OPTIONS]",
        "Runs STREAM (concatenated 20-byte raw records) through a fresh library instance\n"
        "loaded with CALIBRATION (the 336-byte calibration record) and writes one CSV row\n"
        "per record: index,time_s,answer and the decoded result (angles in degrees,\n"
        "matrix elements or quaternion components; empty while answer is 0).\n"
        "time_s counts the records' own sample counter at 160 per second.\n"
        "The defaults are the library's own after loading a calibration record; to\n"
        "compare with a truth file in the field frame, add --no-zero-at-start.\n"
        "STREAM or CALIBRATION may be '-' for standard input. It ends with a summary on\n"
        "standard error: records read, dropped, results written. A STREAM that does not\n"
        "start on a record boundary (captured from a line with cat) is framed as live\n"
        "input is, and a warning says what framing skipped.\n"
        "With --estimator kalman --offline, the estimator runs over the whole recording\n"
        "forward and backward and each row combines the two: best where the filter alone\n"
        "is weakest (its first seconds, stretches without a usable magnetic field). The\n"
        "CSV is written once the input is read to its end; a pipe works like a file. The\n"
        "work goes through a scratch file in " TAVRIX_WORDS_SCRATCH_FOLDER
        ", about 10 times the\n"
        "stream's size, so memory stays small whatever the recording's length.",
        {{"out", "FILE", "write the CSV to FILE ('-' or by default: standard output)"},
         estimator_option(),
         mag_lag_option(),
         uncertainty_option(),
         {"offline", nullptr, "with --estimator kalman: forward and backward over the whole recording"}},
        2,
        "expected a stream file and a calibration file",
    };
    // Appended after replay's own options, so the help lists them in that order.
    for (const option_info& option : config_options()) {
        usage.options.push_back(option);
    }
    for (const option_info& option : realtime_options()) {
        usage.options.push_back(option);
    }
    return usage;
}

// Whether a file starts on a record boundary, read without moving on; a pipe
// cannot be looked at twice and is taken as it is.
bool starts_on_records(input_file& stream) {
    // An empty file has no bytes to be misaligned, so it counts as starting on a boundary.
    if (stream.size() == 0) {
        return true;
    }
    std::vector<std::uint8_t> head(RECORDING_HEAD_BYTES);
    // The vector is shrunk to what fread returned, so a file shorter than RECORDING_HEAD_BYTES is
    // judged on the bytes it has.
    head.resize(std::fread(head.data(), 1, head.size(), stream.get()));
    // Rewinding lets the later reader start at byte 0. Without it, replay_offline would begin
    // partway into the file.
    std::rewind(stream.get());
    return starts_on_a_boundary(head);
}

// Usage checks come first, then the calibration and the stream are read, the library is loaded,
// and only then is the output opened. The run goes to one of three paths: realtime, offline, or
// framed or plain CSV.
int replay(const command_usage& usage, const parsed_args& args) {
    std::string error;
    const auto request = replay_request_from_args(args, error);
    if (!request) {
        return usage_error(usage, error);
    }
    const unit_settings& unit_setup = request->unit;
    const tavrix_unit_config* config = &unit_setup.config;
    if (const std::string misuse = realtime_misuse(args); !misuse.empty()) {
        return usage_error(usage, misuse);
    }
    if (request->offline && args.has("realtime")) {
        return usage_error(usage,
                           "--offline reads the whole recording before it writes; it does not go with --realtime");
    }
    const bool with_uncertainty = request->with_uncertainty;
    const std::string& stream_path = args.positionals[0];
    const std::string& cal_path = args.positionals[1];
    // With no --out, the CSV goes to standard output.
    const std::string out_path = args.value_or("out", "-");
    // Both inputs are checked against the output, so the CSV cannot be written over the stream or
    // the calibration it reads.
    if (!check_separate_files({stream_path, cal_path}, {out_path}, error)) {
        return usage_error(usage, error);
    }

    std::vector<std::uint8_t> cal;
    // The calibration is read in full before the stream is opened. A missing or bad file is a
    // runtime error, not a usage error.
    if (!read_calibration("replay", cal_path, cal, error)) {
        return runtime_error("replay", error);
    }
    input_file stream;
    if (!stream.open(stream_path, error)) {
        return runtime_error("replay", error);
    }
    // A file's size is checked before anything is written; a pipe's at its
    // end. A recording that does not start on a record boundary is read
    // through the framer (not with --realtime or --offline, which read it as
    // written).
    const std::uint64_t stream_bytes = stream.size();
    // Framing is allowed only on the plain CSV path, because --offline and --realtime read the
    // bytes as written.
    const bool may_frame = !request->offline && !args.has("realtime");
    recording_reader recording(stream.get());
    if (may_frame) {
        // start is called only when framing is allowed. Without it, the reader does not frame.
        recording.start();
    }
    if (!recording.framed()) {
        // When the reader is not framing, cut_recording gets the path and the size measured before
        // any read. A non-empty text is the error reported.
        if (const std::string cut = cut_recording(stream_path, stream_bytes); !cut.empty()) {
            return runtime_error("replay", cut);
        }
    }
    library_session session;
    // The library is loaded only after the stream has passed its checks. A failed load names the
    // calibration path.
    if (!load_unit(session, UNIT, cal, *config, unit_setup.estimator, "replay", cal_path, error)) {
        return runtime_error("replay", error);
    }
    // The magnetometer lag is applied before the path splits, so both realtime and CSV replay run
    // with it.
    apply_mag_lag(session, UNIT, unit_setup.mag_lag);
    if (args.has("realtime")) {
        // The realtime path returns before the output file is opened.
        return replay_realtime(usage, args, session, UNIT, stream);
    }
    output_file out;
    if (!out.open(out_path, error)) {
        return runtime_error("replay", error);
    }

    // Checked after all other errors, on a stream opened as a file. starts_on_records leaves it
    // rewound for replay_offline.
    if (request->offline && !starts_on_records(stream)) {
        return runtime_error("replay", input_name(stream_path) +
                                           " does not start on a record boundary; --offline reads a recording as "
                                           "written: replay it without --offline, or frame it first with "
                                           "'tavrix record --input'");
    }
    if (request->offline) {
        // This path is given the calibration bytes and the lag, not the session loaded above.
        return replay_offline(cal, unit_setup.mag_lag, config->output_mode, with_uncertainty, stream, out);
    }

    // The reader may be framing. The stream goes along too, for reading the records as written.
    return replay_to_csv(recording, stream, session, UNIT, config->output_mode, with_uncertainty, out);
}

}  // namespace

// record gets control only when parsing succeeds; otherwise the parse's exit code is returned.
int run_replay(int argc, char** argv) { return run_command(replay_usage(), argc, argv, replay); }

}  // namespace tavrix::tool
