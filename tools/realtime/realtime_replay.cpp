// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/realtime_replay.hpp"

#include <cstdio>

#include "common/command_names.hpp"
#include "input/record_pacer.hpp"
#include "input/recording_reader.hpp"
#include "input/stop_signals.hpp"
#include "outputs/output_set.hpp"
#include "realtime/live_road.hpp"
#include "session/replay_checks.hpp"

namespace tavrix::tool {

namespace {

// Without a CSV nothing was written: the summary names what the results fed.
std::string where_results_went(const output_options& wanted) {
    // A CSV path takes precedence; otherwise the phrase names opentrack, the page or both. The
    // last branch is the page alone.
    if (wanted.csv_path) {
        return "written";
    }
    if (wanted.opentrack && wanted.http) {
        return "sent to opentrack and shown on the page";
    }
    return wanted.opentrack ? "sent to opentrack" : "shown on the page";
}

}  // namespace

// --realtime is listed with every live output option except "out".
std::vector<option_info> realtime_options() {
    std::vector<option_info> options{{"realtime", nullptr,
                                      "play at the recording's own pace into the live outputs; the CSV then\n"
                                      "                             goes only to --out, written as it goes"}};
    for (const option_info& option : output_option_info("")) {
        if (std::string(option.name) != "out") {
            options.push_back(option);
        }
    }
    return options;
}

// Empty when --realtime is given. Otherwise the first of opentrack, invert or http that is present
// is named in the error.
std::string realtime_misuse(const parsed_args& args) {
    if (args.has("realtime")) {
        return "";
    }
    for (const char* name : {"opentrack", "invert", "http"}) {
        if (args.has(name)) {
            return std::string("--") + name + " goes with --realtime";
        }
    }
    return "";
}

int replay_realtime(const command_usage& usage, const parsed_args& args, library_session& session, int unit,
                    input_file& stream) {
    output_options wanted;
    std::string error;
    // The output mode comes from the loaded unit's configuration and is used both to parse the
    // options and to open the outputs.
    const std::uint8_t mode = session.units[unit].config.output_mode;
    if (!output_options_from_args(args, mode, wanted, error)) {
        return usage_error(usage, error);
    }
    // At least one live output is required, since nothing else receives the results.
    if (!wanted.csv_path && !wanted.opentrack && !wanted.http) {
        return usage_error(usage, "--realtime plays into the live outputs: give --out, --opentrack or --http");
    }
    output_set outputs;
    // A single unit is played, so several_units is false and `unit` is the first.
    if (!start_outputs(REPLAY_COMMAND, wanted, mode, false, unit, outputs)) {
        return EXIT_FAILURE_RUNTIME;
    }
    // The pacer is anchored at the start time. due() gives the wait before each record, and a stop
    // during that wait ends the loop with the records so far counted.
    record_pacer pacer(pace_clock::now());
    auto next_tick = pace_clock::now() + std::chrono::seconds(1);
    std::uint64_t records = 0;
    std::uint64_t records_at_tick = 0;
    replay_counts counts;
    recording_reader recording(stream.get());
    raw_record raw;
    int resync_steps = 0;
    while (recording.next(raw, resync_steps)) {
        if (!sleep_unless_stopped(pacer.due(raw.data()))) {
            break;
        }
        if (resync_steps > 0) {
            resync_clock(session, unit, resync_steps);
        }
        const session_result row = process_record(session, unit, raw.data());
        outputs.publish(row);
        const bool answered = row.answer == TAVRIX_OK;
        // An unanswered row is passed as finite, so only answered results can add to the
        // non-finite count.
        counts.add(raw.data(), row.counter_moved, answered, !answered || result_is_finite(row.result));
        ++records;
        if (pace_clock::now() >= next_tick) {
            next_tick += std::chrono::seconds(1);
            // The recording is the line here, paced as the unit would send it.
            const source_state line{stream.path(), "open", 0, "replaying the recording at the unit's pace"};
            // The rate is the number of records since the last tick. Dropped, skipped and idle are
            // 0 because a recording has no line to lose bytes.
            outputs.update_counts(unit, {double(records - records_at_tick), records, 0, 0, 0, "", line});
            records_at_tick = records;
        }
    }
    // A close error returns 1 before the summary is printed.
    if (!outputs.close(error)) {
        return runtime_error(REPLAY_COMMAND, error);
    }
    std::fprintf(stderr, "tavrix replay: %s\n", counts.summary(where_results_went(wanted)).c_str());
    if (recording.framed()) {
        warning(REPLAY_COMMAND, framing_note(stream.path(), recording.counts()));
    }
    if (counts.non_finite_results > 0) {
        warning(REPLAY_COMMAND, std::to_string(counts.non_finite_results) + " of " + std::to_string(counts.results) +
                                    " results are not finite (nan or inf in the CSV; none sent to opentrack)");
    }
    // A replay stopped early still exits 0 after its summary.
    return EXIT_OK;
}

}  // namespace tavrix::tool
