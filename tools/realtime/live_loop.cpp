// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/live_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "input/source_stage.hpp"
#include "input/stop_signals.hpp"
#include "platform/console.hpp"
#include "platform/platform_words.hpp"
#include "realtime/source_watch.hpp"

namespace tavrix::tool {

namespace {

// Bytes coming in for this long without a lock mean a wrong speed or a bad cable.
constexpr double NO_LOCK_HINT_S = 2.0;

// A unit's source stage and what its status line counts each second.
struct live_unit {
    source_stage stage;
    // The framer's record count at the last tick. The next tick subtracts it to get records per
    // second.
    std::uint64_t records_at_tick = 0;
    double record_rate = 0;
    // The stage's byte count at the last tick. It tells whether any bytes arrived during the past
    // second.
    std::uint64_t bytes_at_tick = 0;
    // Set by the record callback. It is read only after the framer has counted a record, so its
    // zero default never turns into an idle time.
    source_clock::time_point last_record_at{};
    source_clock::time_point searching_since{};  // bytes came without a lock from then on
    // True while every tick since searching_since saw bytes but no records. Any other tick clears
    // it.
    bool searching = false;
    // The one hint chosen by tick_unit, shown on the status line and passed to the outputs.
    std::string hint;
};

int unit_of(const live_unit& unit) { return unit.stage.settings.address.unit; }

// Seconds since a unit's last record; -1 before the first.
double idle_seconds(const live_unit& unit, source_clock::time_point now) {
    // With no record yet, last_record_at still holds its default, so -1 is returned instead of a
    // meaningless age.
    if (unit.stage.framer.counts().records == 0) {
        return -1;
    }
    return std::chrono::duration<double>(now - unit.last_record_at).count();
}

void print_status(const std::vector<std::unique_ptr<live_unit>>& units, const std::string& extra) {
    // The prefix moves the cursor to the line start and clears the line. It is 4 characters, so
    // `line.size() > 5` is true only once a unit's text has been appended, which puts " | "
    // between units.
    std::string line = "\r\033[K";
    for (const auto& u : units) {
        const framing_counts& c = u->stage.framer.counts();
        char text[200];
        // The state word is "waiting" when the stage is not opened, "searching" when it is open
        // but the framer is not locked, and nothing otherwise. The text is cut at 200 bytes.
        std::snprintf(text, sizeof text, "%sunit %d: %s%.0f rec/s, %llu records, %llu dropped, %llu bytes skipped",
                      line.size() > 5 ? " | " : "", unit_of(*u),
                      !u->stage.opened ? "waiting, " : (u->stage.framer.locked() ? "" : "searching, "), u->record_rate,
                      static_cast<unsigned long long>(c.records), static_cast<unsigned long long>(c.dropped_records),
                      static_cast<unsigned long long>(c.skipped_bytes));
        line += text;
        if (!u->hint.empty()) {
            line += " (" + u->hint + ")";
        }
    }
    if (!extra.empty()) {
        line += " | " + extra;
    }
    // No newline is written, so the next status line overwrites this one.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void print_summary(const std::vector<std::unique_ptr<live_unit>>& units) {
    for (const auto& u : units) {
        const framing_counts& c = u->stage.framer.counts();
        std::fprintf(stderr, "tavrix live: %s: %llu records, %llu records dropped, %llu bytes skipped, %llu resyncs\n",
                     u->stage.settings.name.c_str(), static_cast<unsigned long long>(c.records),
                     static_cast<unsigned long long>(c.dropped_records),
                     static_cast<unsigned long long>(c.skipped_bytes), static_cast<unsigned long long>(c.resyncs));
    }
}

// Once a second: the record rate, and the one hint the status line and the page show.
void tick_unit(live_unit& u, source_clock::time_point tick_now, bool status_line, output_set& outputs) {
    const framing_counts& c = u.stage.framer.counts();
    // Ticks are a second apart, so the difference is records per second. For example, counts of
    // 1200 and then 1300 give 100.
    u.record_rate = double(c.records - u.records_at_tick);
    u.records_at_tick = c.records;
    const bool bytes_came = u.stage.bytes > u.bytes_at_tick;
    u.bytes_at_tick = u.stage.bytes;
    // Bytes that never lock: the wrong speed, or a line that mangles them.
    if (bytes_came && u.record_rate == 0) {
        if (!u.searching) {
            u.searching = true;
            u.searching_since = tick_now;
        }
    } else {
        u.searching = false;
    }
    const double idle = idle_seconds(u, tick_now);
    const double silent = silent_seconds(u.stage, tick_now);
    const bool silence_began = silence_begins(u.stage, tick_now);
    // Hints are chosen in order: silence, then no lock, then not opened, then idle for at least 1
    // s, otherwise none.
    if (silent >= SILENCE_HINT_S) {
        u.hint = silence_hint(u.stage.settings.address, silent);
        // Without a status line it is said once, when it begins.
        if (!status_line && silence_began) {
            warning(LIVE_COMMAND, "unit " + std::to_string(unit_of(u)) + ": " +
                                      silence_hint(u.stage.settings.address, SILENCE_HINT_S));
        }
    } else if (u.searching &&
               std::chrono::duration<double>(tick_now - u.searching_since).count() >= NO_LOCK_HINT_S - 1) {
        u.hint = "nothing locks: check --baud or the cable";
    } else if (!u.stage.opened) {
        u.hint = "waiting for the source";
    } else if (idle >= 1.0) {
        char text[64];
        std::snprintf(text, sizeof text, "no records for %.0f s", idle);
        u.hint = text;
    } else {
        u.hint.clear();
    }
    // The counts go to the outputs on every tick, with or without a status line.
    outputs.update_counts(unit_of(u), {u.record_rate, c.records, c.dropped_records, c.skipped_bytes, idle, u.hint,
                                       page_state_of(u.stage, tick_now)});
}

}  // namespace

int run_live_loop(const live_settings& settings, library_session& session, output_set& outputs) {
    source_inbox inbox;
    install_stop_signals(&inbox);
    // A stop request may come while the outputs close, after the inbox is gone.
    struct inbox_forgotten {
        ~inbox_forgotten() { forget_stop_inbox(); }
    } forget_at_end;
    const bool status_line = platform::is_terminal(2);
    // Each unit is held by pointer so that its address stays fixed while the vector grows; the
    // record callback captures `unit` by reference.
    std::vector<std::unique_ptr<live_unit>> units;
    for (const source_address& source : settings.sources) {
        units.push_back(std::make_unique<live_unit>());
        live_unit& unit = *units.back();
        source_settings& s = unit.stage.settings;
        s.address = source;
        s.command = LIVE_COMMAND;
        s.name = "unit " + std::to_string(source.unit) + " (" + describe(source) + ")";
        s.baud = settings.baud;
        s.once = settings.once;
        s.status_line = status_line;
        // For each record the library clock is resynced first when the framer skipped counter
        // steps. Then the record time is stamped, the raw copy is written, and the result is
        // published.
        unit.stage.on_record = [&session, &outputs, &settings, &unit](const raw_record& record, int resync_steps) {
            const int n = unit_of(unit);
            if (resync_steps > 0) {
                resync_clock(session, n, resync_steps);
            }
            unit.last_record_at = source_clock::now();
            if (settings.raw != nullptr) {
                std::fwrite(record.data(), 1, record.size(), settings.raw);
            }
            outputs.publish(process_record(session, n, record.data()));
        };
    }
    int exit_code = EXIT_OK;
    auto next_tick = source_clock::now() + std::chrono::seconds(1);
    auto any_left = [&] {
        return std::any_of(units.begin(), units.end(), [](const auto& u) { return !u->stage.finished; });
    };

    bool running = true;
    while (running && !stop_requested()) {
        const auto now = source_clock::now();
        for (auto& u : units) {
            // One source failing to open ends the whole run with exit 1.
            if (open_when_due(u->stage, inbox, now) == source_event::failed) {
                exit_code = runtime_error(LIVE_COMMAND, u->stage.failure);
                running = false;
                break;
            }
        }
        if (!running) {
            break;
        }
        // The wait lasts until the earliest of the next tick and each stage's next look.
        auto wake = next_tick;
        for (auto& u : units) {
            wake = next_look(u->stage, wake);
        }
        std::vector<source_chunk> chunks = inbox.take(wake);
        // A stop that arrived during the wait drops the chunks just taken.
        if (stop_requested()) {
            break;
        }
        for (source_chunk& chunk : chunks) {
            auto found =
                std::find_if(units.begin(), units.end(), [&](const auto& u) { return unit_of(*u) == chunk.source; });
            // A chunk read just before its unit was closed belongs to no one.
            if (found == units.end() || !running) {
                continue;
            }
            // After a failure, `running` is false and the remaining chunks are skipped by the
            // check above.
            const source_event event = take_chunk((*found)->stage, chunk);
            if (event == source_event::failed) {
                exit_code = runtime_error(LIVE_COMMAND, (*found)->stage.failure);
                running = false;
            } else if (event != source_event::none) {
                // A unit that ended (or whose pseudo-terminal closed) may have been the last.
                running = any_left();
            }
        }
        for (auto& u : units) {
            confirm_quiet_record(u->stage, source_clock::now());
        }
        // A recentre request zeroes the outputs. The status line is cleared first so the message
        // stands on its own line.
        if (take_recentre_request()) {
            outputs.request_zero();
            // Said, so that whoever asked (SIGUSR1, the start page) sees it arrived.
            if (status_line) {
                std::fputs("\r\033[K", stderr);
            }
            std::fprintf(stderr, "tavrix live: recentred: the present pose is the new zero\n");
        }
        // The run ends once the outputs report that nothing is left to feed.
        if (outputs.nothing_left()) {
            break;
        }
        if (const auto tick_now = source_clock::now(); tick_now >= next_tick) {
            // next_tick advances by one second from its old value, not from now. After a stall it
            // stays behind, and the following iterations tick again until it passes now.
            next_tick += std::chrono::seconds(1);
            for (auto& u : units) {
                tick_unit(*u, tick_now, status_line, outputs);
            }
            if (status_line) {
                print_status(units, outputs.trouble());
            }
        }
    }
    // The status line is cleared before the summary lines are printed.
    if (status_line) {
        std::fputs("\r\033[K", stderr);
    }
    for (auto& u : units) {
        close_source(u->stage);
    }
    // The summary is printed after every source is closed.
    print_summary(units);
    // This is EXIT_OK unless an open or chunk failure set it.
    return exit_code;
}

}  // namespace tavrix::tool
