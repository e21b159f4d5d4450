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
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "input/source_stage.hpp"
#include "input/stop_signals.hpp"
#include "outputs/calibration_page.hpp"
#include "realtime/source_watch.hpp"

namespace tavrix::tool {

namespace {

constexpr auto REFIT_GAP = std::chrono::milliseconds(250);
constexpr std::size_t PAGE_POINTS = 1500;

struct live_run {
    // Built in place: a braced copy of the stage trips GCC 12's
    // maybe-uninitialized warning in optimised builds.
    explicit live_run(const live_calibration_settings& wanted) : settings(wanted) {}
    const live_calibration_settings& settings;
    calib::calibration_accumulator acc;
    source_stage stage;
    std::string written;  // the last write's outcome, for the page
};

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
        std::fprintf(stderr, "tavrix %s: wrote %s (%s)\n", CALIBRATE_COMMAND,
                     output_name(run.settings.out_path).c_str(), result.verdict.c_str());
    } else {
        run.written = "not written: " + error;
        warning(CALIBRATE_COMMAND, error);
    }
}

}  // namespace

int run_live_calibration(const live_calibration_settings& settings) {
    source_inbox inbox;
    install_stop_signals(&inbox);
    struct inbox_forgotten {
        ~inbox_forgotten() { forget_stop_inbox(); }
    } forget_at_end;
    live_run run(settings);
    source_settings& s = run.stage.settings;
    s.address = settings.source;
    s.address.unit = 0;
    s.command = CALIBRATE_COMMAND;
    s.name = describe(settings.source);
    s.baud = settings.baud;
    // An input is read to its end: the fit is of what it holds.
    s.follow_files = false;
    const bool with_page = !settings.http.empty();
    // The page's run goes on, so that its fit can still be written.
    s.left_closed = with_page ? "it is not opened again" : "the recording ends";
    run.stage.on_record = [&run](const raw_record& record, int) { calib::add_record(run.acc, record.data()); };
    std::string error;
    if (!start_fit(run, error)) {
        return runtime_error(CALIBRATE_COMMAND, "the calibration record cannot be refitted: " + error);
    }
    calibration_page page;
    if (with_page) {
        if (!page.start(settings.http, error)) {
            return runtime_error(CALIBRATE_COMMAND, error);
        }
        std::fprintf(stderr, "tavrix %s: calibration page at %s\n", CALIBRATE_COMMAND, page.url().c_str());
    }
    auto next_fit = source_clock::now();
    bool running = true;
    while (running && !stop_requested()) {
        if (open_when_due(run.stage, inbox, source_clock::now()) == source_event::failed) {
            return runtime_error(CALIBRATE_COMMAND, run.stage.failure);
        }
        std::vector<source_chunk> chunks =
            inbox.take(next_look(run.stage, source_clock::now() + std::chrono::milliseconds(50)));
        if (stop_requested()) {
            break;
        }
        for (source_chunk& chunk : chunks) {
            if (!running) {
                break;
            }
            const source_event event = take_chunk(run.stage, chunk);
            if (event == source_event::failed) {
                warning(CALIBRATE_COMMAND, run.stage.failure + "; the fit is of the records before it");
            }
            running = event == source_event::none || (event == source_event::closed_for_good && with_page);
        }
        confirm_quiet_record(run.stage, source_clock::now());
        // A line or peer that stays silent is said once per silence: the user
        // turns the unit meant to be recorded, and nothing shows whether it is heard.
        if (silence_begins(run.stage, source_clock::now())) {
            warning(CALIBRATE_COMMAND, silence_hint(run.settings.source, SILENCE_HINT_S));
        }
        if (with_page && page.take_restart_request()) {
            start_fit(run, error);
            run.written.clear();
            next_fit = source_clock::now();
        }
        if (with_page && page.take_write_request()) {
            write_for_page(run);
            next_fit = source_clock::now();
        }
        if (with_page && source_clock::now() >= next_fit) {
            next_fit = source_clock::now() + REFIT_GAP;
            page.publish(with_source_state(
                calib::calibration_state_json(run.acc, calib::finish_fit(run.acc), PAGE_POINTS, run.written),
                page_state_of(run.stage, source_clock::now())));
        }
    }
    const source_state last_line = page_state_of(run.stage, source_clock::now());
    close_source(run.stage);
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
    if (with_page) {
        print_report(result, run.acc);
        return EXIT_OK;
    }
    return report_and_write(CALIBRATE_COMMAND, result, run.acc, settings.cal.data(), settings.out_path);
}

}  // namespace tavrix::tool
