// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/raw_capture.hpp"

#include <chrono>
#include <cstdio>

#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "input/source_stage.hpp"
#include "input/stop_signals.hpp"

namespace tavrix::tool {

int run_raw_capture(const raw_capture_settings& settings) {
    std::string error;
    source_inbox inbox;
    install_stop_signals(&inbox);
    struct inbox_forgotten {
        ~inbox_forgotten() { forget_stop_inbox(); }
    } forget_at_end;
    source_stage stage;
    stage.settings.address = settings.source;
    stage.settings.address.unit = 0;
    stage.settings.command = RECORD_COMMAND;
    stage.settings.name = describe(settings.source);
    stage.settings.baud = settings.baud;
    // A recording is of a unit that is there now: nothing is waited for, and
    // a file is read to its end.
    stage.settings.follow_files = false;
    stage.settings.once = true;
    if (open_when_due(stage, inbox, source_clock::now()) == source_event::failed) {
        return runtime_error(RECORD_COMMAND, stage.failure);
    }
    output_file out;
    if (!out.open(settings.out_path, error)) {
        return runtime_error(RECORD_COMMAND, error);
    }
    progress_line progress(RECORD_COMMAND);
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
            warning(RECORD_COMMAND, silence_hint(settings.source, SILENCE_HINT_S));
        }
    }
    // Stopped here: a last record that ends with the bytes is whole.
    close_source(stage);
    stage.framer.finish(true, stage.on_record);
    progress.finish();
    const std::string& failure = event == source_event::failed ? stage.detail : std::string();
    const std::string from = describe(settings.source);
    if (written == 0 && std::ferror(out.get()) == 0) {
        return runtime_error(RECORD_COMMAND, "no whole record came from " + from +
                                                 (failure.empty() ? "" : " (" + failure + ")") + "; " +
                                                 output_name(settings.out_path) + " is not written");
    }
    if (!out.close(error)) {
        return runtime_error(RECORD_COMMAND, error);
    }
    const framing_counts& c = stage.framer.counts();
    std::fprintf(stderr,
                 "tavrix record: %llu records written to %s; %llu records missing by the counter, %llu bytes "
                 "skipped, %llu resyncs\n",
                 static_cast<unsigned long long>(written), output_name(settings.out_path).c_str(),
                 static_cast<unsigned long long>(c.dropped_records), static_cast<unsigned long long>(c.skipped_bytes),
                 static_cast<unsigned long long>(c.resyncs));
    if (!failure.empty()) {
        return runtime_error(RECORD_COMMAND, stage.failure + "; the records before it are written");
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
