// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The replay library's C entry points: the binding's inputs in, the tool's
// replay code run over them, its rows and words out. Nothing is thrown across
// the boundary; every call has its own library instance.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "binding/array_row_sink.hpp"
#include "binding/recording_input.hpp"
#include "input/recording_reader.hpp"
#include "records/raw_record.hpp"
#include "session/estimator_choice.hpp"
#include "session/kalman_settings.hpp"
#include "session/recording_replay.hpp"
#include "session/replay_run.hpp"
#include "smoothing/offline_smoother.hpp"

namespace tavrix::tool {

namespace {

// Each call builds its own session, so this one unit slot is never shared.
constexpr int UNIT = 0;

// The result handed to the C caller. A default answer means success with an empty message.
struct answer {
    int code = TAVRIX_REPLAY_OK;
    std::string message;
};

answer failed(std::string message) { return {TAVRIX_REPLAY_FAILED, std::move(message)}; }
answer bad_setting(std::string message) { return {TAVRIX_REPLAY_BAD_SETTING, std::move(message)}; }

// Long text is cut to fit, and the output always ends with a NUL. "hello" into 4 bytes becomes
// "hel". A null buffer or zero size writes nothing.
void copy_text(const std::string& text, char* out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// replay's options the binding passes on; the tool's own outputs and pacing
// have no place in a call.
std::vector<option_info> replay_options() {
    std::vector<option_info> options = config_options();
    options.push_back(estimator_option());
    options.push_back(mag_lag_option());
    options.push_back(uncertainty_option());
    // `offline` is a flag: a null value name tells unknown_option it takes no value.
    options.push_back({"offline", nullptr, ""});
    return options;
}

// Gives the first misuse found, or an empty string when every option is known and its value
// matches its kind. An empty value counts as no value, so a flag given "" passes, and a valued
// option given "" fails.
std::string unknown_option(const parsed_args& args) {
    const std::vector<option_info> known = replay_options();
    for (const option_occurrence& given : args.occurrences) {
        const auto option =
            std::find_if(known.begin(), known.end(), [&](const option_info& o) { return given.name == o.name; });
        if (option == known.end()) {
            return "replay has no option --" + given.name;
        }
        if (option->value_name == nullptr && !given.value.empty()) {
            return "--" + given.name + " takes no value";
        }
        if (option->value_name != nullptr && given.value.empty()) {
            return "--" + given.name + " needs a value (" + option->value_name + ")";
        }
    }
    return "";
}

// Names and value shapes are checked first, then replay_request_from_args checks the meanings. A
// failure at either stage is a bad setting, not a failure of the run.
answer request_of(const tavrix_replay_input& input, replay_request& request) {
    const parsed_args args = input_options(input);
    if (std::string misuse = unknown_option(args); !misuse.empty()) {
        return bad_setting(std::move(misuse));
    }
    std::string error;
    const auto parsed = replay_request_from_args(args, error);
    if (!parsed) {
        return bad_setting(std::move(error));
    }
    request = *parsed;
    return {};
}

// The header lists the three fixed fields, then the output mode's columns, and ends with
// uncertainty_deg only when uncertainty is requested.
std::string column_names(const replay_request& request) {
    std::string names = "index,time_s,answer";
    for (const std::string& column : result_columns(request.unit.config.output_mode)) {
        names += "," + column;
    }
    return request.with_uncertainty ? names + ",uncertainty_deg" : names;
}

// Used by decode, which has no framer. A recording must pass cut_recording's size check as it
// stands.
answer open_recording(const tavrix_replay_input& input, recording_stream& stream) {
    std::string error;
    if (!stream.open(input, error)) {
        return failed(std::move(error));
    }
    if (std::string cut = cut_recording(stream.name(), stream.size()); !cut.empty()) {
        return failed(std::move(cut));
    }
    return {};
}

// As replay opens it: a recording that does not start on a record boundary
// is read through the framer (its size then need not be whole records), and
// --offline, which reads a recording as written, refuses it.
answer open_recording_to_replay(const tavrix_replay_input& input, bool offline, recording_stream& stream,
                                std::optional<recording_reader>& reader) {
    std::string error;
    if (!stream.open(input, error)) {
        return failed(std::move(error));
    }
    // framed() is known only after start(), so the --offline refusal has to wait until the reader
    // has looked at the stream.
    reader.emplace(stream.get());
    reader->start();
    if (reader->framed() && offline) {
        return failed(input_name(stream.name()) +
                      " does not start on a record boundary; --offline reads a recording as written: replay it "
                      "without --offline, or frame it first with 'tavrix record --input'");
    }
    if (!reader->framed()) {
        if (std::string cut = cut_recording(stream.name(), stream.size()); !cut.empty()) {
            return failed(std::move(cut));
        }
    }
    if (offline) {
        // The smoother reads the file itself, from its start.
        std::rewind(stream.get());
    }
    return {};
}

// Performs the same option and recording checks as run, so a plan fails where run would. The
// calibration is read only when one is given, so a plan can be made without it, while run always
// needs one.
answer plan(const tavrix_replay_input& input, tavrix_replay_plan& out) {
    replay_request request;
    if (answer a = request_of(input, request); a.code != TAVRIX_REPLAY_OK) {
        return a;
    }
    std::string error;
    std::vector<std::uint8_t> cal;
    if ((input.calibration_path != nullptr || input.calibration != nullptr) && !input_calibration(input, cal, error)) {
        return failed(std::move(error));
    }
    recording_stream stream;
    std::optional<recording_reader> reader;
    if (answer a = open_recording_to_replay(input, request.offline, stream, reader); a.code != TAVRIX_REPLAY_OK) {
        return a;
    }
    // At most this many: a framed recording gives fewer rows, which the run counts.
    out.rows = stream.size() / TAVRIX_RAW_RECORD_SIZE;
    copy_text(column_names(request), out.columns, sizeof out.columns);
    return {};
}

// The restart counts arrive separately because only the offline smoother reports backward
// restarts.
void fill_summary(const replay_counts& counts, long forward_restarts, long backward_restarts,
                  tavrix_replay_summary& out) {
    out.read = counts.read;
    out.results = counts.results;
    out.start_up = counts.start_up;
    out.dropped_bad = counts.dropped_bad;
    out.dropped_counter = counts.dropped_counter;
    out.non_finite_results = counts.non_finite_results;
    out.forward_restarts = forward_restarts;
    out.backward_restarts = backward_restarts;
    copy_text(counts.summary(), out.text, sizeof out.text);
}

answer run(const tavrix_replay_input& input, const tavrix_replay_rows& rows, tavrix_replay_summary& summary) {
    replay_request request;
    if (answer a = request_of(input, request); a.code != TAVRIX_REPLAY_OK) {
        return a;
    }
    std::string error;
    std::vector<std::uint8_t> cal;
    if (!input_calibration(input, cal, error)) {
        return failed(std::move(error));
    }
    recording_stream stream;
    std::optional<recording_reader> reader;
    if (answer a = open_recording_to_replay(input, request.offline, stream, reader); a.code != TAVRIX_REPLAY_OK) {
        return a;
    }
    const tavrix_unit_config& config = request.unit.config;
    library_session session;
    // The calibration's name as used in messages.
    const std::string cal_name = input.calibration_path != nullptr ? input.calibration_path : CALIBRATION_BYTES;
    if (!load_unit(session, UNIT, cal, config, request.unit.estimator, "replay", cal_name, error)) {
        return failed(std::move(error));
    }
    apply_mag_lag(session, UNIT, request.unit.mag_lag);

    // The sink writes straight into the caller's rows, within the capacity the caller gives, which
    // is usually taken from a plan.
    array_row_sink sink(rows, config.output_mode);
    progress_line progress("replay");
    // The record count bounds the progress line and is handed to the smoother.
    const std::uint64_t records = stream.size() / TAVRIX_RAW_RECORD_SIZE;
    replay_counts counts;
    long forward_restarts = 0;
    long backward_restarts = 0;
    bool done = false;
    // The offline branch reads the rewound stream through the smoother, not through the reader or
    // the session's unit.
    if (request.offline) {
        offline_settings settings;
        settings.mag_lag = request.unit.mag_lag;
        settings.output_mode = config.output_mode;
        offline_summary offline;
        done = smooth_recording(stream.get(), stream.name(), records, cal, settings, sink, progress, offline, error);
        counts = offline.counts;
        forward_restarts = offline.forward_restarts;
        backward_restarts = offline.backward_restarts;
    } else {
        done = replay_recording(*reader, stream.get(), stream.name(), records, session, UNIT, sink, progress, counts,
                                error);
        // Forward restarts are counted only when the unit has a Kalman estimator. Online, backward
        // restarts stay 0.
        if (session.units[UNIT].kalman) {
            forward_restarts = kalman_restarts(*session.units[UNIT].kalman);
        }
    }
    // The progress line is finished before any error is returned, so it ends either way.
    progress.finish();
    if (!done) {
        return failed(std::move(error));
    }
    // Rows already written stay in the caller's memory even when the call fails.
    if (sink.overflowed()) {
        return failed(input_name(stream.name()) + " grew while it was read");
    }
    // A non-empty shortfall message from replay_shortfall turns a finished run into a failure.
    if (std::string shortfall = replay_shortfall(counts, stream.name()); !shortfall.empty()) {
        return failed(std::move(shortfall));
    }
    fill_summary(counts, forward_restarts, backward_restarts, summary);
    return {};
}

// Reads whole records until a short read. open_recording has already checked the size, so one
// output entry per record is expected.
answer decode(const tavrix_replay_input& input, const tavrix_decoded_records& out, std::uint64_t& count) {
    recording_stream stream;
    if (answer a = open_recording(input, stream); a.code != TAVRIX_REPLAY_OK) {
        return a;
    }
    session_unit clock;
    std::uint8_t raw[TAVRIX_RAW_RECORD_SIZE];
    count = 0;
    while (std::fread(raw, 1, sizeof raw, stream.get()) == sizeof raw) {
        // The check comes before the write: more records than `capacity` fails the call without
        // writing past the arrays.
        if (count == out.capacity) {
            return failed(input_name(stream.name()) + " grew while it was read");
        }
        tavrix::raw_record record;
        std::memcpy(record.bytes, raw, sizeof raw);
        decoded_sample sample{};
        const bool good = decode_raw_record(record, sample);
        // A zero counter modulus marks an unknown format. Such a record gets NaN voltages and zero
        // counter and faults, but still a format and a verdict.
        const bool known = sample.counter_modulus != 0;
        session_result row;
        // The clock advances over every record, unknown ones included, so counter_moved compares
        // each record with the one before it.
        advance_clock(clock, raw, row);
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            // Voltages are stored row by row: record 3, channel 2 sits at 3 * CHANNEL_COUNT + 2.
            out.volts[count * CHANNEL_COUNT + std::uint64_t(c)] = known ? sample.volts[c] : std::nanf("");
        }
        out.counters[count] = known ? sample.sample_counter : 0;
        out.formats[count] = std::int8_t(read_record_counter(record).format);
        out.faults[count] = known ? sample.channel_faults : 0;
        // Only one verdict applies, taken in this order: unknown format, then fault, then a
        // counter that did not move, otherwise good.
        out.verdicts[count] = !known               ? TAVRIX_RECORD_UNKNOWN_FORMAT
                              : !good              ? TAVRIX_RECORD_FAULT
                              : !row.counter_moved ? TAVRIX_RECORD_COUNTER_STILL
                                                   : TAVRIX_RECORD_GOOD;
        ++count;
    }
    // The loop also stops at end of file; ferror separates a read error from the end.
    if (std::ferror(stream.get()) != 0) {
        return failed(file_error("cannot read", stream.name()));
    }
    return {};
}

// Every entry point answers with a code and a message, whatever happens below.
template <typename Body>
int guarded(char* message, std::size_t message_size, Body body) {
    // An exception never leaves the C boundary: each one becomes a failed answer, and the message
    // is copied out whichever way the body ended.
    answer a;
    try {
        a = body();
    } catch (const std::bad_alloc&) {
        a = failed("out of memory");
    } catch (const std::exception& e) {
        a = failed(e.what());
    } catch (...) {
        a = failed("an unexpected failure");
    }
    copy_text(a.message, message, message_size);
    return a.code;
}

}  // namespace

}  // namespace tavrix::tool

using tavrix::tool::guarded;

extern "C" {

TAVRIX_REPLAY_API int tavrix_replay_plan_rows(const tavrix_replay_input* input, tavrix_replay_plan* plan, char* message,
                                              std::size_t message_size) {
    // A missing pointer is a bad setting, reported through the same message and code path as any
    // other answer.
    return guarded(message, message_size, [&] {
        if (input == nullptr || plan == nullptr) {
            return tavrix::tool::bad_setting("no input or no plan given");
        }
        return tavrix::tool::plan(*input, *plan);
    });
}

TAVRIX_REPLAY_API int tavrix_replay_run(const tavrix_replay_input* input, const tavrix_replay_rows* rows,
                                        tavrix_replay_summary* summary, char* message, std::size_t message_size) {
    return guarded(message, message_size, [&] {
        if (input == nullptr || rows == nullptr || summary == nullptr) {
            return tavrix::tool::bad_setting("no input, rows or summary given");
        }
        return tavrix::tool::run(*input, *rows, *summary);
    });
}

TAVRIX_REPLAY_API int tavrix_replay_decode(const tavrix_replay_input* input, tavrix_decoded_records* out,
                                           std::uint64_t* count, char* message, std::size_t message_size) {
    return guarded(message, message_size, [&] {
        if (input == nullptr || out == nullptr || count == nullptr) {
            return tavrix::tool::bad_setting("no input, arrays or count given");
        }
        return tavrix::tool::decode(*input, *out, *count);
    });
}

}  // extern "C"
