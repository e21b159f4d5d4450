// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// record: a unit's raw stream captured to a file of whole records, framed as
// live frames it, for replay and calibrate to read later.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "input/source_stage.hpp"
#include "input/stop_signals.hpp"
#include "platform/platform_words.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* COMMAND = "record";

command_usage record_usage() {
    return {
        COMMAND,
        "(--device PATH | --tcp HOST:PORT | --input FILE|-) OUT.raw",
        "Captures a unit's raw stream into OUT.raw for replay and calibrate: the bytes\n"
        "go through the same framing as live, so the file holds whole 20-byte records\n"
        "only, whatever the line did (a start in the middle of a record, bytes lost or\n"
        "gained on the way). It runs until " TAVRIX_WORDS_RECORD_STOP
        "then writes OUT.raw in one step; a run stopped any other way leaves no file\n"
        "behind, and an existing OUT.raw stays as it was until then. It ends with what\n"
        "framing did on standard error: records written, records missing by the\n"
        "counter, bytes skipped, resyncs. Exit codes: 0 written; 1 no record came, the\n"
        "source failed (the records before it are still written) or a file error;\n"
        "2 a usage error.",
        {
            {"device", "PATH", "record from a serial line"},
            {"tcp", "HOST:PORT", "record from a TCP stream"},
            {"input", "FILE|-", "record from a file or FIFO read to its end, or standard input"},
            {"baud", "N", "serial line speed (default 115200)"},
        },
        1,
        "expected the file to write (OUT.raw)",
    };
}

int record(const command_usage& usage, const parsed_args& args) {
    std::optional<source_address> source;
    std::string error;
    if (!single_source_from_args(args, COMMAND, source, error)) {
        return usage_error(usage, error);
    }
    if (!source) {
        return usage_error(usage, "say where the records come from: --device PATH, --tcp HOST:PORT or --input FILE");
    }
    int baud = 115200;
    if (args.has("baud") && source->kind != source_kind::device) {
        return usage_error(usage, "--baud goes with --device");
    }
    if (!read_baud(args, baud, error)) {
        return usage_error(usage, error);
    }
    const std::string& out_path = args.positionals[0];
    const std::vector<std::string> inputs =
        source->kind == source_kind::input ? std::vector<std::string>{source->where} : std::vector<std::string>{};
    if (!check_separate_files(inputs, {out_path}, error)) {
        return usage_error(usage, error);
    }
    if (device_named_by(out_path, {*source}) != nullptr) {
        return usage_error(usage, output_name(out_path) + " is the line it records from; refusing to write to it");
    }
    source_inbox inbox;
    install_stop_signals(&inbox);
    struct inbox_forgotten {
        ~inbox_forgotten() { forget_stop_inbox(); }
    } forget_at_end;
    source_stage stage;
    stage.settings.address = *source;
    stage.settings.address.unit = 0;
    stage.settings.command = COMMAND;
    stage.settings.name = describe(*source);
    stage.settings.baud = baud;
    // A recording is of a unit that is there now: nothing is waited for, and
    // a file is read to its end.
    stage.settings.follow_files = false;
    stage.settings.once = true;
    if (open_when_due(stage, inbox, source_clock::now()) == source_event::failed) {
        return runtime_error(COMMAND, stage.failure);
    }
    output_file out;
    if (!out.open(out_path, error)) {
        return runtime_error(COMMAND, error);
    }
    progress_line progress(COMMAND);
    std::uint64_t written = 0;
    stage.on_record = [&](const raw_record& record, int) {
        std::fwrite(record.data(), 1, record.size(), out.get());
        ++written;
        progress.update(written, 0);
    };
    source_event event = source_event::none;
    while (event == source_event::none && !stop_requested() && std::ferror(out.get()) == 0) {
        for (source_chunk& chunk : inbox.take(next_look(stage, source_clock::now() + std::chrono::milliseconds(100)))) {
            if (event == source_event::none) {
                event = take_chunk(stage, chunk);
            }
        }
        // No record is confirmed by a quiet line here, as live does for its
        // latency: the file holds what the next header confirms, the same
        // however the reads fell.
        if (silence_begins(stage, source_clock::now())) {
            warning(COMMAND, silence_hint(*source, SILENCE_HINT_S));
        }
    }
    // Stopped here: a last record that ends with the bytes is whole.
    close_source(stage);
    stage.framer.finish(true, stage.on_record);
    progress.finish();
    const std::string& failure = event == source_event::failed ? stage.detail : std::string();
    const std::string from = describe(*source);
    if (written == 0 && std::ferror(out.get()) == 0) {
        return runtime_error(COMMAND, "no whole record came from " + from +
                                          (failure.empty() ? "" : " (" + failure + ")") + "; " + output_name(out_path) +
                                          " is not written");
    }
    if (!out.close(error)) {
        return runtime_error(COMMAND, error);
    }
    const framing_counts& c = stage.framer.counts();
    std::fprintf(stderr,
                 "tavrix record: %llu records written to %s; %llu records missing by the counter, %llu bytes "
                 "skipped, %llu resyncs\n",
                 static_cast<unsigned long long>(written), output_name(out_path).c_str(),
                 static_cast<unsigned long long>(c.dropped_records), static_cast<unsigned long long>(c.skipped_bytes),
                 static_cast<unsigned long long>(c.resyncs));
    if (!failure.empty()) {
        return runtime_error(COMMAND, stage.failure + "; the records before it are written");
    }
    return EXIT_OK;
}

}  // namespace

int run_record(int argc, char** argv) { return run_command(record_usage(), argc, argv, record); }

}  // namespace tavrix::tool
