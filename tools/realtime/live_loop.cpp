// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/live_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "common/cli_args.hpp"
#include "input/reader_thread.hpp"
#include "input/record_framer.hpp"
#include "input/stop_signals.hpp"
#include "platform/console.hpp"
#include "platform/platform_words.hpp"
#include "realtime/source_watch.hpp"

namespace tavrix::tool {

namespace {

using clock = std::chrono::steady_clock;
constexpr const char* COMMAND = "live";
constexpr auto RETRY_GAP = std::chrono::seconds(1);
// A line quiet for this long after a whole record confirms that record's end
// (a unit that stopped, a FIFO between writers); the records come 6.25 ms apart.
constexpr auto QUIET_GAP = std::chrono::milliseconds(50);
// Bytes coming in for this long without a lock mean a wrong speed or a bad cable.
constexpr double NO_LOCK_HINT_S = 2.0;

struct live_unit {
    source_address source;
    // The open source and the thread that reads it; the thread goes first.
    std::unique_ptr<byte_source> opened;
    std::unique_ptr<reader_thread> reader;
    bool finished = false;
    bool ever_opened = false;
    bool outage_reported = false;
    clock::time_point retry_at{};
    record_framer framer;
    std::uint64_t records_at_tick = 0;
    double record_rate = 0;
    std::uint64_t bytes = 0;
    clock::time_point last_bytes_at{};
    std::uint64_t bytes_at_tick = 0;
    bool ever_read = false;
    clock::time_point last_record_at{};
    clock::time_point searching_since{};  // bytes came without a lock from then on
    bool searching = false;
    std::string hint;
    clock::time_point opened_at{};
    bool silence_reported = false;
    // For the page: since when and why the line is lost or ended, and the
    // byte count when it was last opened.
    clock::time_point lost_at{};
    std::string lost_why;
    std::string ended_why;
    std::uint64_t bytes_at_open = 0;
};

// Seconds a serial line or TCP peer has sent nothing, since it was opened or
// since its last bytes; 0 for a file or a pipe.
double silent_seconds(const live_unit& unit, clock::time_point now) {
    if (!unit.opened || !may_fall_silent(unit.source)) {
        return 0;
    }
    const clock::time_point since = std::max(unit.opened_at, unit.last_bytes_at);
    return std::chrono::duration<double>(now - since).count();
}

// Seconds since a unit's last record; -1 before the first.
double idle_seconds(const live_unit& unit, clock::time_point now) {
    if (unit.framer.counts().records == 0) {
        return -1;
    }
    return std::chrono::duration<double>(now - unit.last_record_at).count();
}

source_state source_state_now(const live_unit& unit, clock::time_point now) {
    source_watch watch;
    watch.open = unit.opened != nullptr;
    watch.ended = unit.finished;
    watch.retrying = !unit.opened && !unit.finished && unit.outage_reported;
    watch.bytes_came = unit.bytes > unit.bytes_at_open;
    const clock::time_point since = watch.open ? std::max(unit.opened_at, unit.last_bytes_at) : unit.lost_at;
    watch.quiet_s = watch.open || watch.retrying ? std::chrono::duration<double>(now - since).count() : 0;
    watch.why = unit.finished ? unit.ended_why : unit.lost_why;
    return source_state_of(unit.source, watch);
}

std::string unit_name(const live_unit& unit) {
    return "unit " + std::to_string(unit.source.unit) + " (" + describe(unit.source) + ")";
}

void close_unit(live_unit& unit) {
    unit.reader.reset();
    unit.opened.reset();
}

void print_status(const std::vector<std::unique_ptr<live_unit>>& units, const std::string& extra) {
    std::string line = "\r\033[K";
    for (const auto& u : units) {
        const framing_counts& c = u->framer.counts();
        char text[200];
        std::snprintf(text, sizeof text, "%sunit %d: %s%.0f rec/s, %llu records, %llu dropped, %llu bytes skipped",
                      line.size() > 5 ? " | " : "", u->source.unit,
                      !u->opened ? "waiting, " : (u->framer.locked() ? "" : "searching, "), u->record_rate,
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
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void print_summary(const std::vector<std::unique_ptr<live_unit>>& units) {
    for (const auto& u : units) {
        const framing_counts& c = u->framer.counts();
        std::fprintf(stderr, "tavrix live: %s: %llu records, %llu records dropped, %llu bytes skipped, %llu resyncs\n",
                     unit_name(*u).c_str(), static_cast<unsigned long long>(c.records),
                     static_cast<unsigned long long>(c.dropped_records),
                     static_cast<unsigned long long>(c.skipped_bytes), static_cast<unsigned long long>(c.resyncs));
    }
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
    std::vector<std::unique_ptr<live_unit>> units;
    for (const source_address& source : settings.sources) {
        units.push_back(std::make_unique<live_unit>());
        units.back()->source = source;
    }
    int exit_code = EXIT_OK;
    auto next_tick = clock::now() + std::chrono::seconds(1);

    auto on_record = [&](live_unit& unit) {
        return [&](const raw_record& record, int resync_steps) {
            if (resync_steps > 0) {
                resync_clock(session, unit.source.unit, resync_steps);
            }
            unit.last_record_at = clock::now();
            if (settings.raw != nullptr) {
                std::fwrite(record.data(), 1, record.size(), settings.raw);
            }
            outputs.publish(process_record(session, unit.source.unit, record.data()));
        };
    };
    auto handle_bytes = [&](live_unit& unit, const std::uint8_t* data, std::size_t size) {
        unit.bytes += size;
        unit.last_bytes_at = clock::now();
        unit.framer.push(data, size, on_record(unit));
    };
    // The stream ended: its last record is confirmed by that end.
    auto end_stream = [&](live_unit& unit) { unit.framer.finish(true, on_record(unit)); };

    // Drops a unit's connection; false when the run must end (--once).
    auto lose = [&](live_unit& unit, const std::string& why) {
        const bool reopenable = unit.opened->reopenable();
        end_stream(unit);
        close_unit(unit);
        unit.lost_at = clock::now();
        unit.lost_why = why;
        if (status_line) {
            std::fputs("\r\033[K", stderr);
        }
        if (settings.once) {
            runtime_error(COMMAND, unit_name(unit) + ": " + why);
            return false;
        }
        if (!reopenable) {
            // Its number may already name someone's shell: the unit ends as
            // if its stream had, and the others go on.
            warning(COMMAND, unit_name(unit) + ": " + why + "; " + NOT_REOPENED + ", so it is not opened again");
            unit.finished = true;
            unit.ended_why = why + "; " + NOT_REOPENED + ", so it is not opened again";
            return true;
        }
        warning(COMMAND, unit_name(unit) + ": " + why + "; trying again every second");
        unit.outage_reported = true;
        unit.retry_at = clock::now() + RETRY_GAP;
        return true;
    };

    bool running = true;
    while (running && !stop_requested()) {
        const auto now = clock::now();
        for (auto& u : units) {
            if (u->opened || u->finished || now < u->retry_at) {
                continue;
            }
            open_result opened = open_source(u->source, settings.baud);
            if (opened.outcome == open_outcome::opened) {
                u->opened = std::move(opened.source);
                byte_source* source = u->opened.get();
                u->reader = std::make_unique<reader_thread>(
                    u->source.unit,
                    [source](std::uint8_t* buffer, std::size_t size, std::string& error) {
                        return source->read(buffer, size, error);
                    },
                    inbox);
                u->framer.restart();
                u->ever_opened = true;
                u->opened_at = clock::now();
                u->silence_reported = false;
                u->bytes_at_open = u->bytes;
                if (u->outage_reported) {
                    warning(COMMAND, unit_name(*u) + ": reading again");
                    u->outage_reported = false;
                }
            } else if (opened.outcome == open_outcome::fatal && !u->ever_opened) {
                // At the start a line that cannot be ours (held by another
                // program, not a serial line) is for the user to sort out.
                // Once the run has tracked from it, it is tried again like a
                // line that went away: a run is never ended by a moment's
                // contention for its port.
                runtime_error(COMMAND, opened.message);
                exit_code = EXIT_FAILURE_RUNTIME;
                running = false;
                break;
            } else if (settings.once) {
                runtime_error(COMMAND, opened.message);
                exit_code = EXIT_FAILURE_RUNTIME;
                running = false;
                break;
            } else {
                if (!u->outage_reported) {
                    warning(COMMAND, opened.message + "; trying again every second");
                    u->outage_reported = true;
                    u->lost_at = now;
                }
                u->lost_why = opened.message;
                u->retry_at = now + RETRY_GAP;
            }
        }
        if (!running) {
            break;
        }

        auto wake = next_tick;
        for (auto& u : units) {
            if (!u->opened && !u->finished) {
                wake = std::min(wake, u->retry_at);
            }
        }
        for (auto& u : units) {
            if (u->opened && u->framer.holds_last_record()) {
                wake = std::min(wake, u->last_bytes_at + QUIET_GAP);
            }
        }
        std::vector<source_chunk> chunks = inbox.take(wake);
        if (stop_requested()) {
            break;
        }
        for (source_chunk& chunk : chunks) {
            auto found =
                std::find_if(units.begin(), units.end(), [&](const auto& u) { return u->source.unit == chunk.source; });
            // A chunk read just before its unit was closed belongs to no one.
            if (found == units.end() || !(*found)->opened || !running) {
                continue;
            }
            live_unit& unit = **found;
            if (chunk.restarted) {
                // Another program truncated the file to write it anew.
                warning(COMMAND, unit_name(unit) + ": the file was truncated; reading it again from the top");
                end_stream(unit);
                unit.framer.restart();
                continue;
            }
            if (!chunk.failed) {
                handle_bytes(unit, chunk.bytes.data(), chunk.bytes.size());
                continue;
            }
            if (unit.opened->ended()) {
                end_stream(unit);
                unit.finished = true;
                unit.ended_why = "the input ended";
                close_unit(unit);
            } else if (!lose(unit, chunk.error)) {
                exit_code = EXIT_FAILURE_RUNTIME;
                running = false;
                continue;
            }
            // A unit that ended (or whose pseudo-terminal closed) may have been the last.
            running = std::any_of(units.begin(), units.end(), [](const auto& u) { return !u->finished; });
        }
        for (auto& u : units) {
            if (u->opened && u->framer.holds_last_record() && clock::now() >= u->last_bytes_at + QUIET_GAP) {
                u->framer.finish(false, on_record(*u));
            }
        }
        if (take_recentre_request()) {
            outputs.request_zero();
            // Said, so that whoever asked (SIGUSR1, the start page) sees it arrived.
            if (status_line) {
                std::fputs("\r\033[K", stderr);
            }
            std::fprintf(stderr, "tavrix live: recentred: the present pose is the new zero\n");
        }
        if (outputs.nothing_left()) {
            break;
        }

        if (const auto tick_now = clock::now(); tick_now >= next_tick) {
            next_tick += std::chrono::seconds(1);
            for (auto& u : units) {
                const framing_counts& c = u->framer.counts();
                u->record_rate = double(c.records - u->records_at_tick);
                u->records_at_tick = c.records;
                const bool bytes_came = u->bytes > u->bytes_at_tick;
                u->bytes_at_tick = u->bytes;
                // Bytes that never lock: the wrong speed, or a line that mangles them.
                if (bytes_came && u->record_rate == 0) {
                    if (!u->searching) {
                        u->searching = true;
                        u->searching_since = tick_now;
                    }
                } else {
                    u->searching = false;
                }
                const double idle = idle_seconds(*u, tick_now);
                const double silent = silent_seconds(*u, tick_now);
                if (silent < SILENCE_HINT_S) {
                    u->silence_reported = false;
                }
                if (silent >= SILENCE_HINT_S) {
                    u->hint = silence_hint(u->source, silent);
                    // Without a status line it is said once, when it begins.
                    if (!status_line && !u->silence_reported) {
                        warning(COMMAND, "unit " + std::to_string(u->source.unit) + ": " +
                                             silence_hint(u->source, SILENCE_HINT_S));
                    }
                    u->silence_reported = true;
                } else if (u->searching &&
                           std::chrono::duration<double>(tick_now - u->searching_since).count() >= NO_LOCK_HINT_S - 1) {
                    u->hint = "nothing locks: check --baud or the cable";
                } else if (!u->opened) {
                    u->hint = "waiting for the source";
                } else if (idle >= 1.0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "no records for %.0f s", idle);
                    u->hint = text;
                } else {
                    u->hint.clear();
                }
                outputs.update_counts(u->source.unit, {u->record_rate, c.records, c.dropped_records, c.skipped_bytes,
                                                       idle, u->hint, source_state_now(*u, tick_now)});
            }
            if (status_line) {
                print_status(units, outputs.trouble());
            }
        }
    }
    if (status_line) {
        std::fputs("\r\033[K", stderr);
    }
    for (auto& u : units) {
        close_unit(*u);
    }
    print_summary(units);
    return exit_code;
}

}  // namespace tavrix::tool
