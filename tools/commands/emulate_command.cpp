// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// emulate: a sensor unit in software. Sends a recorded raw stream, or one
// simulated on the fly, at the records' own pace over a pseudo-terminal (a
// serial line to the host) or a TCP server on loopback.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "emulate/emulated_link.hpp"
#include "emulate/paced_send.hpp"
#include "emulate/record_feed.hpp"
#include "emulate/stream_corruption.hpp"
#include "input/stop_signals.hpp"
#include "platform/platform_words.hpp"
#include "platform/pseudo_terminal.hpp"
#include "records/raw_record.hpp"
#include "sim/simulator.hpp"

namespace tavrix::tool {

namespace {

// How long a reader at the other end may take over the last records before the
// line closes: ample for a host under load, short for one that stopped reading.
constexpr int FINISH_GRACE_MS = 10000;
// A looping simulation is one long run: its counter never jumps.
constexpr double LOOPING_SIMULATION_SECONDS = 7.0 * 24 * 3600;

command_usage emulate_usage() {
    return {
        EMULATE_COMMAND,
        "STREAM | --simulate PROFILE [OPTIONS]",
        "A sensor unit in software, for tests, demos and hosts without hardware. " TAVRIX_WORDS_EMULATE_LINK
        "the raw records of STREAM, or of a simulation run on the fly, at their own pace\n"
        "(the sample counter at 160 a second) while a reader is there. At the end it\n"
        "prints what it sent and what --corrupt-rate did to it, and exits 0 (also on\n" TAVRIX_WORDS_STOPPED_BY
        "); 1 on a file or link error, 2 on a usage error.",
        {
            {"tcp-listen", "PORT", TAVRIX_WORDS_TCP_LISTEN},
            {"loop", nullptr, "start again at the end, forever"},
            {"simulate", "PROFILE", "simulate the unit moving through PROFILE (see simulate --list-profiles)"},
            {"seconds", "S", "with --simulate: length of the run (default: one pass of the profile)"},
            {"format", "0|1", "with --simulate: raw record format (default 0)"},
            {"mag-distortion", "SEVERITY",
             "with --simulate: iron near the magnetometer that the unit's record does not know,\n"
             "                             0..1.5, as for simulate (default 0)"},
            {"mag-turn", "DEGREES",
             "with --simulate: the magnetometer turned about z against the accelerometer, -15..15"},
            {"out-cal", "FILE", "with --simulate: write the simulated unit's calibration record to FILE"},
            {"corrupt-rate", "P", "share of records, 0..1, that lose a byte or gain a random one (default 0)"},
            {"seed", "N", "seed of the simulation and of the corruption (default 1)"},
        },
        -1,
        nullptr,
    };
}

// Builds the simulated feed from the profile's typical settings, then overrides length, format,
// seed and magnetometer distortion from the options. The simulation is started only after every
// setting is final. An unknown profile fails with the name that was given.
bool read_simulation(const parsed_args& args, bool loop, record_feed& feed, std::string& error) {
    const std::string name = args.value_or("simulate", "");
    const sim::profile_info* profile = sim::find_profile(name);
    if (profile == nullptr) {
        error = "unknown profile '" + name + "' (see tavrix simulate --list-profiles)";
        return false;
    }
    feed.simulated = true;
    feed.settings = sim::typical_settings(profile->id);
    // Only a looping run without --seconds is made a week long, so one simulation covers many
    // passes and its counter stays continuous.
    if (!args.has("seconds") && loop) {
        feed.settings.seconds = LOOPING_SIMULATION_SECONDS;
    }
    if (!read_positive(args, "seconds", LOOPING_SIMULATION_SECONDS, feed.settings.seconds, error)) {
        return false;
    }
    long format = 0;
    if (!read_integer(args, "format", 0, 1, format, error)) {
        return false;
    }
    feed.settings.format = int(format);
    long seed = long(feed.settings.seed);
    if (!read_integer(args, "seed", 0, LONG_MAX, seed, error)) {
        return false;
    }
    // The seed is read in the range 0 to LONG_MAX, so the conversion to an unsigned 64-bit value
    // keeps it unchanged.
    feed.settings.seed = static_cast<std::uint64_t>(seed);
    double distortion = 0;
    double turn = 0;
    if (!read_number(args, "mag-distortion", 0, 1.5, distortion, error) ||
        !read_number(args, "mag-turn", -15, 15, turn, error)) {
        return false;
    }
    // Distortion is added only for a positive severity and is scaled by the profile's field
    // strength. A turn is then applied to whatever distortion is in place, with or without a
    // severity.
    if (distortion > 0) {
        feed.settings.mag_distortion = sim::typical_distortion(distortion, feed.settings.field.magnetic_strength);
    }
    if (turn != 0) {
        sim::turn_magnetometer(feed.settings.mag_distortion, turn);
    }
    feed.simulation = sim::start_simulation(feed.settings);
    return true;
}

}  // namespace

int run_emulate(int argc, char** argv) {
    const command_usage usage = emulate_usage();
    const command_start start = start_command(usage, argc, argv);
    if (!start.args) {
        return start.exit_code;
    }
    const auto& args = *start.args;
    const bool simulate = args.has("simulate");
    // Exactly one input is allowed: with --simulate there must be no positional, and without it
    // there must be exactly one STREAM.
    if (simulate != args.positionals.empty() || args.positionals.size() > 1) {
        return usage_error(usage, "give either a STREAM file or --simulate PROFILE");
    }
    // Options that only shape a simulation are refused with a file, rather than silently ignored.
    for (const char* option : {"seconds", "format", "out-cal", "mag-distortion", "mag-turn"}) {
        if (!simulate && args.has(option)) {
            return usage_error(usage, std::string("--") + option + " goes with --simulate");
        }
    }
    const bool loop = args.has("loop");
    std::string error;
    record_feed feed;
    if (simulate && !read_simulation(args, loop, feed, error)) {
        return usage_error(usage, error);
    }
    double corrupt_rate = 0;
    // The same --seed option is read again here for the corruption. Here it is read with a default
    // of 1, independently of the simulation's default.
    long seed = 1;
    // A port of -1 means no --tcp-listen was given, and the pseudo-terminal is used.
    long port = -1;
    if (!read_number(args, "corrupt-rate", 0, 1, corrupt_rate, error) ||
        !read_integer(args, "seed", 0, LONG_MAX, seed, error) ||
        !read_integer(args, "tcp-listen", 0, 65535, port, error)) {
        return usage_error(usage, error);
    }

    if (!simulate) {
        const std::string& path = args.positionals[0];
        if (!feed.file.open(path, error)) {
            return runtime_error(EMULATE_COMMAND, error);
        }
        // A file's size is known (and it can start again); a pipe's only at its end.
        const std::uint64_t size = feed.file.size();
        if (size == 0 && loop) {
            return usage_error(usage, "--loop needs a file it can read again; " + input_name(path) + " is not one");
        }
        // A known size must be whole 20-byte records: 45 bytes would be two records and 5 stray
        // bytes, and is refused before sending. A pipe reports size 0, passes this check, and has
        // any trailing remainder reported after sending.
        if (size % RAW_RECORD_BYTES != 0) {
            return runtime_error(EMULATE_COMMAND,
                                 input_name(path) + " has " + std::to_string(size) +
                                     " bytes, not a whole number (at least one) of 20-byte raw records");
        }
    } else if (args.has("out-cal")) {
        // The calibration record is written before the link opens, so a reader can load it before
        // the first record arrives.
        output_file cal;
        const auto& record = feed.simulation.calibration_record;
        if (!cal.open(args.value_or("out-cal", ""), error) ||
            std::fwrite(record.data(), 1, record.size(), cal.get()) != record.size() || !cal.close(error)) {
            return runtime_error(EMULATE_COMMAND, error.empty() ? "cannot write the calibration record" : error);
        }
    }

    // A pseudo-terminal has no Windows meaning: a usage error, with what to use instead.
    if (port < 0 && !platform::have_pseudo_terminals()) {
        // open_pty is called only for its error text, which says what to use instead on this
        // platform. That text becomes the usage error.
        emulated_link none;
        none.open_pty(error);
        return usage_error(usage, error);
    }
    // The first record is taken before the link is opened, so an empty input fails without ever
    // creating a link. The record is then handed to send_paced to be sent first.
    raw_record first;
    if (!take_record(feed, first)) {
        return runtime_error(
            EMULATE_COMMAND,
            input_name(feed.file.path()) + " holds no records" +
                (feed.partial != 0 ? ", only " + std::to_string(feed.partial) + " bytes" : std::string()));
    }
    emulated_link link;
    if (!(port >= 0 ? link.listen_tcp(int(port), error) : link.open_pty(error))) {
        return runtime_error(EMULATE_COMMAND, error);
    }
    // Before the name is out: a reader may ask it to stop as soon as it knows it.
    install_stop_signals();
    // The link's name is printed alone on stdout and flushed so a reader on a pipe gets it at
    // once. The summary goes to stderr and does not mix with it.
    std::printf("%s\n", link.name().c_str());
    std::fflush(stdout);

    // Corruption has its own generator built from --seed and the rate, and it keeps the counts
    // printed at the end.
    stream_corruption corruption = make_corruption(corrupt_rate, std::uint64_t(seed));
    const send_totals sent = send_paced(feed, first, loop, link, corruption);
    const bool stopped = sent.stopped;
    // The grace period for the reader to drain the last records applies only to a run that ended
    // on its own. A stop signal closes the link without waiting.
    if (!stopped) {
        link.finish(FINISH_GRACE_MS);
    }
    // A read error on the stream file is reported only after sending, because the feed reads it
    // while sending.
    if (!simulate && std::ferror(feed.file.get()) != 0) {
        return runtime_error(EMULATE_COMMAND, file_error("cannot read", feed.file.path()));
    }
    std::fprintf(stderr,
                 "tavrix emulate: sent %llu records (%llu bytes); corrupted: %llu bytes dropped, %llu bytes inserted\n",
                 static_cast<unsigned long long>(sent.records), static_cast<unsigned long long>(sent.bytes),
                 static_cast<unsigned long long>(corruption.counts.dropped_bytes),
                 static_cast<unsigned long long>(corruption.counts.inserted_bytes));
    // A trailing partial record is reported after the summary, and only for a file run that was
    // not stopped. A stopped run may have left its file partly read.
    if (!simulate && !stopped && feed.partial != 0) {
        return runtime_error(EMULATE_COMMAND, input_name(feed.file.path()) + " ends with " +
                                                  std::to_string(feed.partial) +
                                                  " bytes, not a whole 20-byte raw record");
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
