// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/live_calibration.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "calibration/calibration_fit.hpp"
#include "calibration/calibration_report.hpp"
#include "calibration/calibration_state.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "input/reader_thread.hpp"
#include "input/record_framer.hpp"
#include "input/stop_signals.hpp"
#include "outputs/calibration_page.hpp"
#include "realtime/source_watch.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* COMMAND = "calibrate";
constexpr int EXIT_REFUSED = 3;
using clock = std::chrono::steady_clock;
constexpr auto REFIT_GAP = std::chrono::milliseconds(250);
constexpr auto RETRY_GAP = std::chrono::seconds(1);
constexpr std::size_t PAGE_POINTS = 1500;
// A line quiet for this long after a whole record confirms that record's end;
// the records come 6.25 ms apart.
constexpr auto QUIET_GAP = std::chrono::milliseconds(50);

struct live_run {
    const live_calibration_settings& settings;
    source_inbox& inbox;
    calib::calibration_accumulator acc;
    record_framer framer;
    std::unique_ptr<byte_source> opened;
    std::unique_ptr<reader_thread> reader;
    bool outage_reported = false;
    bool closed_for_good = false;  // a pseudo-terminal that closed
    clock::time_point retry_at{};
    clock::time_point last_bytes_at{};
    clock::time_point opened_at{};
    bool silence_reported = false;
    std::string written;  // the last write's outcome, for the page
    source_watch line;    // the line's state for the page; its times below
    clock::time_point lost_at{};
};

source_state source_state_now(const live_run& run) {
    source_watch watch = run.line;
    watch.open = run.opened != nullptr;
    watch.retrying = !run.opened && !watch.ended && run.outage_reported;
    const clock::time_point since = watch.open ? std::max(run.opened_at, run.last_bytes_at) : run.lost_at;
    watch.quiet_s = watch.open || watch.retrying ? std::chrono::duration<double>(clock::now() - since).count() : 0;
    return source_state_of(run.settings.source, watch);
}

void close_source(live_run& run) {
    // The reader goes first: it reads from the source.
    run.reader.reset();
    run.opened.reset();
}

// Opens the source when it is due; false when the run must end.
bool open_when_due(live_run& run, int& exit_code) {
    if (run.opened || run.closed_for_good || clock::now() < run.retry_at) {
        return true;
    }
    // An input is read to its end: the fit is of what it holds.
    open_result opened = open_source(run.settings.source, run.settings.baud, false);
    if (opened.outcome == open_outcome::opened) {
        run.opened = std::move(opened.source);
        byte_source* source = run.opened.get();
        run.reader = std::make_unique<reader_thread>(
            0,
            [source](std::uint8_t* buffer, std::size_t size, std::string& error) {
                return source->read(buffer, size, error);
            },
            run.inbox);
        run.framer.restart();
        run.opened_at = clock::now();
        run.silence_reported = false;
        run.line.bytes_came = false;
        if (run.outage_reported) {
            warning(COMMAND, describe(run.settings.source) + ": reading again");
            run.outage_reported = false;
        }
        return true;
    }
    if (opened.outcome == open_outcome::fatal) {
        exit_code = runtime_error(COMMAND, opened.message);
        return false;
    }
    if (!run.outage_reported) {
        warning(COMMAND, opened.message + "; trying again every second");
        run.outage_reported = true;
        run.lost_at = clock::now();
    }
    run.line.why = opened.message;
    run.retry_at = clock::now() + RETRY_GAP;
    return true;
}

// A line or peer that stays silent is said once per silence: the user turns
// the unit meant to be recorded, and nothing shows whether it is heard.
void warn_of_silence(live_run& run) {
    if (!run.opened || run.silence_reported || !may_fall_silent(run.settings.source)) {
        return;
    }
    const clock::time_point since = std::max(run.opened_at, run.last_bytes_at);
    if (std::chrono::duration<double>(clock::now() - since).count() >= SILENCE_HINT_S) {
        warning(COMMAND, silence_hint(run.settings.source, SILENCE_HINT_S));
        run.silence_reported = true;
    }
}

auto add_to_fit(live_run& run) {
    return [&run](const raw_record& record, int) { calib::add_record(run.acc, record.data()); };
}

void take_bytes(live_run& run, const std::uint8_t* data, std::size_t size) {
    run.last_bytes_at = clock::now();
    run.silence_reported = false;
    run.line.bytes_came = true;
    run.framer.push(data, size, add_to_fit(run));
}

// Takes one chunk from the reader; false at the end of an input (a pipe or
// file that will not grow, or standard input).
bool take_chunk(live_run& run, source_chunk& chunk) {
    if (!run.opened) {
        return true;  // read just before the source was closed
    }
    if (chunk.restarted) {
        warning(COMMAND, describe(run.settings.source) + ": the file was truncated; reading it again from the top");
        run.framer.finish(true, add_to_fit(run));
        run.framer.restart();
        return true;
    }
    if (!chunk.failed) {
        take_bytes(run, chunk.bytes.data(), chunk.bytes.size());
        return true;
    }
    const bool ended = run.opened->ended();
    const bool reopenable = run.opened->reopenable();
    close_source(run);
    run.framer.finish(true, add_to_fit(run));
    if (ended || run.settings.source.kind == source_kind::input) {
        run.line.ended = true;
        run.line.why = ended ? "the input ended" : chunk.error;
        return false;
    }
    if (!reopenable) {
        // Its number may already name someone's shell. The page's run goes
        // on, so that its fit can still be written.
        const bool with_page = !run.settings.http.empty();
        warning(COMMAND, describe(run.settings.source) + ": " + chunk.error + "; " + NOT_REOPENED + ", so " +
                             (with_page ? "it is not opened again" : "the recording ends"));
        run.closed_for_good = true;
        run.line.ended = true;
        run.line.why = chunk.error + "; " + NOT_REOPENED + ", so it is not opened again";
        return with_page;
    }
    warning(COMMAND, describe(run.settings.source) + ": " + chunk.error + "; trying again every second");
    run.outage_reported = true;
    run.lost_at = clock::now();
    run.line.why = chunk.error;
    run.retry_at = clock::now() + RETRY_GAP;
    return true;
}

// A fit with no readings, from the unit's record or from nothing. The page's
// "start again" comes here too: the readings so far are thrown away (the
// unit was moved near iron, or the motion started badly).
bool start_fit(live_run& run, std::string& error) {
    if (run.settings.from_nothing) {
        calib::start_from_nothing(run.acc, run.settings.cal.data());
        return true;
    }
    return calib::start_accumulator(run.acc, run.settings.cal.data(), error);
}

void write_for_page(live_run& run) {
    const calib::calibration_result result = calib::finish_fit(run.acc);
    if (!result.usable) {
        run.written = "not written: " + result.refusal;
        return;
    }
    std::string error;
    if (write_new_record(run.settings.cal.data(), result, run.settings.out_path, error)) {
        run.written = "wrote " + run.settings.out_path + " (" + result.verdict + ")";
        std::fprintf(stderr, "tavrix %s: wrote %s (%s)\n", COMMAND, output_name(run.settings.out_path).c_str(),
                     result.verdict.c_str());
    } else {
        run.written = "not written: " + error;
        warning(COMMAND, error);
    }
}

}  // namespace

int run_live_calibration(const live_calibration_settings& settings) {
    source_inbox inbox;
    install_stop_signals(&inbox);
    struct inbox_forgotten {
        ~inbox_forgotten() { forget_stop_inbox(); }
    } forget_at_end;
    live_run run{settings, inbox, {}, {}, {}, {}, false, false, {}, {}, {}, false, {}, {}, {}};
    std::string error;
    if (!start_fit(run, error)) {
        return runtime_error(COMMAND, "the calibration record cannot be refitted: " + error);
    }
    calibration_page page;
    const bool with_page = !settings.http.empty();
    if (with_page) {
        if (!page.start(settings.http, error)) {
            return runtime_error(COMMAND, error);
        }
        std::fprintf(stderr, "tavrix %s: calibration page at %s\n", COMMAND, page.url().c_str());
    }
    int exit_code = EXIT_OK;
    auto next_fit = clock::now();
    bool running = true;
    while (running && !stop_requested()) {
        if (!open_when_due(run, exit_code)) {
            return exit_code;
        }
        auto wake = clock::now() + std::chrono::milliseconds(50);
        if (!run.opened && !run.closed_for_good) {
            wake = std::min(wake, run.retry_at);
        }
        std::vector<source_chunk> chunks = inbox.take(wake);
        if (stop_requested()) {
            break;
        }
        for (source_chunk& chunk : chunks) {
            if (running) {
                running = take_chunk(run, chunk);
            }
        }
        if (run.opened && run.framer.holds_last_record() && clock::now() >= run.last_bytes_at + QUIET_GAP) {
            run.framer.finish(false, add_to_fit(run));
        }
        warn_of_silence(run);
        if (with_page && page.take_restart_request()) {
            start_fit(run, error);
            run.written.clear();
            next_fit = clock::now();
        }
        if (with_page && page.take_write_request()) {
            write_for_page(run);
            next_fit = clock::now();
        }
        if (with_page && clock::now() >= next_fit) {
            next_fit = clock::now() + REFIT_GAP;
            page.publish(with_source_state(
                calib::calibration_state_json(run.acc, calib::finish_fit(run.acc), PAGE_POINTS, run.written),
                source_state_now(run)));
        }
    }
    const source_state last_line = source_state_now(run);
    close_source(run);
    const calib::calibration_result result = calib::finish_fit(run.acc);
    if (with_page) {
        // A last look for a test or a person who pressed the button late.
        if (page.take_write_request()) {
            write_for_page(run);
        }
        page.publish(
            with_source_state(calib::calibration_state_json(run.acc, result, PAGE_POINTS, run.written), last_line));
        page.stop();
    }
    print_report(result, run.acc);
    if (with_page) {
        return EXIT_OK;
    }
    if (!result.usable) {
        std::fprintf(stderr, "tavrix %s: refused: %s; nothing written\n", COMMAND, result.refusal.c_str());
        return EXIT_REFUSED;
    }
    if (!write_new_record(settings.cal.data(), result, settings.out_path, error)) {
        return runtime_error(COMMAND, error);
    }
    std::fprintf(stderr, "tavrix %s: wrote %s\n", COMMAND, output_name(settings.out_path).c_str());
    return EXIT_OK;
}

}  // namespace tavrix::tool
