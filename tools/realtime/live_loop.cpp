#include "realtime/live_loop.hpp"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/cli_args.hpp"
#include "input/record_framer.hpp"
#include "input/stop_signals.hpp"

namespace tavrix::tool {

namespace {

using clock = std::chrono::steady_clock;
constexpr const char* COMMAND = "live";
constexpr auto RETRY_GAP = std::chrono::seconds(1);
// How often a followed regular file is read again for what was added.
constexpr auto FILE_FOLLOW_GAP = std::chrono::milliseconds(20);
constexpr std::size_t READ_CHUNK = 4096;

struct live_unit {
    source_address source;
    int fd = -1;
    bool regular_file = false;
    bool finished = false;
    bool outage_reported = false;
    clock::time_point retry_at{};
    record_framer framer;
    std::uint64_t records_at_tick = 0;
    double record_rate = 0;
};

std::string unit_name(const live_unit& unit) {
    return "unit " + std::to_string(unit.source.unit) + " (" + describe(unit.source) + ")";
}

void close_unit(live_unit& unit) {
    if (unit.fd > STDIN_FILENO) {
        close(unit.fd);
    }
    unit.fd = -1;
}

void print_status(const std::vector<std::unique_ptr<live_unit>>& units) {
    std::string line = "\r\033[K";
    for (const auto& u : units) {
        const framing_counts& c = u->framer.counts();
        char text[200];
        std::snprintf(text, sizeof text, "%sunit %d: %s%.0f rec/s, %llu records, %llu dropped, %llu bytes skipped",
                      line.size() > 5 ? " | " : "", u->source.unit,
                      u->fd < 0 ? "waiting, " : (u->framer.locked() ? "" : "searching, "), u->record_rate,
                      static_cast<unsigned long long>(c.records), static_cast<unsigned long long>(c.dropped_records),
                      static_cast<unsigned long long>(c.skipped_bytes));
        line += text;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void print_summary(const std::vector<std::unique_ptr<live_unit>>& units) {
    for (const auto& u : units) {
        const framing_counts& c = u->framer.counts();
        std::fprintf(stderr, "tavrix live: %s: %llu records, %llu records dropped, %llu bytes skipped\n",
                     unit_name(*u).c_str(), static_cast<unsigned long long>(c.records),
                     static_cast<unsigned long long>(c.dropped_records),
                     static_cast<unsigned long long>(c.skipped_bytes));
    }
}

}  // namespace

int run_live_loop(const live_settings& settings, library_session& session, output_set& outputs) {
    const int stop_fd = install_stop_signals();
    const bool status_line = isatty(STDERR_FILENO) != 0;
    std::vector<std::unique_ptr<live_unit>> units;
    for (const source_address& source : settings.sources) {
        units.push_back(std::make_unique<live_unit>());
        units.back()->source = source;
    }
    int exit_code = EXIT_OK;
    auto next_tick = clock::now() + std::chrono::seconds(1);

    // Drops a unit's connection; false when the run must end (--once).
    auto lose = [&](live_unit& unit, const std::string& why) {
        close_unit(unit);
        if (status_line) {
            std::fputs("\r\033[K", stderr);
        }
        if (settings.once) {
            runtime_error(COMMAND, unit_name(unit) + ": " + why);
            return false;
        }
        warning(COMMAND, unit_name(unit) + ": " + why + "; trying again every second");
        unit.outage_reported = true;
        unit.retry_at = clock::now() + RETRY_GAP;
        return true;
    };

    auto handle_bytes = [&](live_unit& unit, const std::uint8_t* data, std::size_t size) {
        unit.framer.push(data, size, [&](const raw_record& record) {
            outputs.publish(process_record(session, unit.source.unit, record.data()));
        });
    };

    bool running = true;
    while (running && !stop_requested()) {
        const auto now = clock::now();
        for (auto& u : units) {
            if (u->fd >= 0 || u->finished || now < u->retry_at) {
                continue;
            }
            const open_result opened = open_source(u->source, settings.baud);
            if (opened.outcome == open_outcome::opened) {
                u->fd = opened.fd;
                u->regular_file = opened.regular_file;
                u->framer.restart();
                if (u->outage_reported) {
                    warning(COMMAND, unit_name(*u) + ": reading again");
                    u->outage_reported = false;
                }
            } else if (opened.outcome == open_outcome::fatal) {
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
                }
                u->retry_at = now + RETRY_GAP;
            }
        }
        if (!running) {
            break;
        }

        std::vector<pollfd> fds{{stop_fd, POLLIN, 0}};
        std::vector<live_unit*> polled;
        auto wake = next_tick;
        bool follow_files = false;
        for (auto& u : units) {
            if (u->fd >= 0 && !u->regular_file) {
                fds.push_back({u->fd, POLLIN, 0});
                polled.push_back(u.get());
            } else if (u->fd >= 0) {
                follow_files = true;
            } else if (!u->finished) {
                wake = std::min(wake, u->retry_at);
            }
        }
        if (follow_files) {
            wake = std::min(wake, now + FILE_FOLLOW_GAP);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - clock::now()).count();
        const int ready = poll(fds.data(), fds.size(), int(std::clamp<long long>(wait + 1, 0, 1000)));
        if (ready < 0 && errno != EINTR) {
            exit_code = runtime_error(COMMAND, std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (stop_requested()) {
            break;
        }

        std::uint8_t buffer[READ_CHUNK];
        for (std::size_t i = 0; running && i < polled.size(); ++i) {
            live_unit& unit = *polled[i];
            if (fds[i + 1].revents == 0) {
                continue;
            }
            const ssize_t n = read(unit.fd, buffer, sizeof buffer);
            if (n > 0) {
                handle_bytes(unit, buffer, std::size_t(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                const std::string why = n == 0 ? "the other end closed" : std::strerror(errno);
                if (unit.source.kind == source_kind::input && unit.source.where == "-") {
                    unit.finished = true;
                    close_unit(unit);
                    running = std::any_of(units.begin(), units.end(), [](const auto& u) { return !u->finished; });
                } else if (!lose(unit, why)) {
                    exit_code = EXIT_FAILURE_RUNTIME;
                    running = false;
                }
            }
        }
        for (auto& u : units) {
            if (u->fd < 0 || !u->regular_file) {
                continue;
            }
            ssize_t n;
            while ((n = read(u->fd, buffer, sizeof buffer)) > 0) {
                handle_bytes(*u, buffer, std::size_t(n));
            }
        }

        if (clock::now() >= next_tick) {
            next_tick += std::chrono::seconds(1);
            for (auto& u : units) {
                const framing_counts& c = u->framer.counts();
                u->record_rate = double(c.records - u->records_at_tick);
                u->records_at_tick = c.records;
                outputs.update_counts(u->source.unit, {u->record_rate, c.records, c.dropped_records, c.skipped_bytes});
            }
            if (status_line) {
                print_status(units);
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
