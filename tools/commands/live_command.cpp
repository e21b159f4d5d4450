// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// live: records from up to four sensor units on serial lines, TCP streams or
// growing files, through the library as they arrive, out to a CSV file,
// opentrack and the live page.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "input/record_source.hpp"
#include "outputs/output_set.hpp"
#include "platform/platform_words.hpp"
#include "platform/serial_port.hpp"
#include "platform/standard_streams.hpp"
#include "realtime/live_loop.hpp"
#include "realtime/live_road.hpp"
#include "session/estimator_choice.hpp"
#include "session/kalman_settings.hpp"
#include "session/library_session.hpp"
#include "session/replay_config.hpp"

namespace tavrix::tool {

namespace {

// Turns live's arguments into a list of sources with unit indexes, checks them and the outputs,
// loads one library unit per source from the calibration record, and hands everything to
// run_live_road. run_live answers --list-ports before any parsing, so that option needs no
// calibration file. sources_from_args walks the option occurrences in their given order, so each
// --unit binds to the source just before it. assign_units then rejects shared units and gives each
// unnumbered source the lowest free unit. Output paths are checked against the input files and the
// serial lines, and a closed standard input is refused before the calibration is read.
command_usage live_usage() {
    command_usage usage{
        LIVE_COMMAND,
        "CALIBRATION (--device PATH | --tcp HOST:PORT | --input FILE|-) [--unit N] ... [OPTIONS]",
        "Reads raw records from sensor units as they arrive and runs them through the\n"
        "library loaded with CALIBRATION (the 336-byte calibration record), one unit per\n"
        "source, up to four: --device, --tcp and --input may each be given more than\n"
        "once; --unit N right after a source gives its unit index (else the lowest free).\n"
        "A serial line is set to raw 8N1 without flow control. The framing locks on to\n"
        "the records' boundaries from their format byte and counter and locks on again\n"
        "after lost or extra bytes; skipped bytes and dropped records are counted in the\n"
        "status line (on a terminal) and the summary at exit.\n"
        "A source that is missing or goes away is tried again every second (--once: exit 1)" TAVRIX_WORDS_LIVE_RETRY_END
        "A serial line is taken exclusively: a second reader is refused.\n" TAVRIX_WORDS_LIVE_STOP
            TAVRIX_WORDS_LIVE_RECENTRE
        "Exit codes: 0 stopped, 1 runtime error (no permission, --once and a lost source),\n"
        "2 usage error.",
        {
            {"device", "PATH", "a serial line (repeatable)", true},
            {"tcp", "HOST:PORT", "a TCP stream to connect to (repeatable)", true},
            {"input", "FILE|-", "a file or FIFO read as it grows, or standard input (repeatable)", true},
            {"unit", "N", "library unit 0..3 of the source just before", true},
            {"baud", "N", "serial line speed (default 115200; 38400 is the least that keeps up)"},
            {"once", nullptr, "exit with 1 when a source is missing or goes away instead of trying again"},
            {"raw", "FILE",
             "also capture the unit's whole records into FILE, written in one step at the\n"
             "                             end, for replay and calibrate (one source only)"},
            {"list-ports", nullptr, TAVRIX_WORDS_LIST_PORTS},
        },
        1,
        "expected one calibration file",
    };
    // The output options and the config options are appended after the fixed ones, so help lists
    // them in that order.
    for (const option_info& option :
         output_option_info("write the CSV rows replay writes to FILE (- for standard output), in place and\n"
                            "                             " TAVRIX_WORDS_FOLLOWED_FILE)) {
        usage.options.push_back(option);
    }
    for (const option_info& option : config_options()) {
        usage.options.push_back(option);
    }
    usage.options.push_back(estimator_option());
    usage.options.push_back(mag_lag_option());
    return usage;
}

// The sources in their order, each with the --unit that follows it (-1 when
// none does). False with `error` on a misplaced or impossible --unit.
bool sources_from_args(const parsed_args& args, std::vector<source_address>& sources, std::string& error) {
    struct named_kind {
        const char* name;
        source_kind kind;
    };
    // Only these three option names start a source; every other occurrence, apart from --unit, is
    // passed over by the loop.
    static constexpr named_kind KINDS[] = {
        {"device", source_kind::device}, {"tcp", source_kind::tcp}, {"input", source_kind::input}};
    // One flag per entry in sources, so a second --unit after the same source is refused. For
    // example, "--device A --unit 2 --tcp h:1" gives A unit 2 and h:1 unit -1.
    std::vector<bool> unit_given;
    for (const option_occurrence& given : args.occurrences) {
        if (given.name == "unit") {
            // The empty check comes first, so back() is never called on an empty vector when
            // --unit precedes every source.
            if (sources.empty() || unit_given.back()) {
                error = "--unit follows the --device, --tcp or --input it applies to";
                return false;
            }
            long unit = 0;
            if (!read_integer_value("unit", given.value, 0, TAVRIX_MAX_UNITS - 1, unit, error)) {
                return false;
            }
            sources.back().unit = int(unit);
            unit_given.back() = true;
            continue;
        }
        for (const named_kind& k : KINDS) {
            if (given.name == k.name) {
                // A unit of -1 marks a source left for assign_units to number.
                sources.push_back({k.kind, given.value, -1});
                unit_given.push_back(false);
            }
        }
    }
    return true;
}

// False with error when there are no sources, more sources than units, a unit given twice, a
// source address that fails its check, or more than one standard input.
bool assign_units(std::vector<source_address>& sources, std::string& error) {
    if (sources.empty()) {
        error = "name a source: --device PATH, --tcp HOST:PORT or --input FILE|-";
        return false;
    }
    if (sources.size() > std::size_t(TAVRIX_MAX_UNITS)) {
        error = "the library serves four units; " + std::to_string(sources.size()) + " sources were given";
        return false;
    }
    bool used[TAVRIX_MAX_UNITS] = {};
    int stdin_sources = 0;
    for (const source_address& s : sources) {
        // Explicit units are claimed in this first pass, so the second pass cannot hand them out,
        // whatever order the sources came in.
        if (s.unit >= 0) {
            if (used[s.unit]) {
                error = "unit " + std::to_string(s.unit) + " is given to two sources";
                return false;
            }
            used[s.unit] = true;
        }
        // The bool comparison adds 0 or 1.
        stdin_sources += s.kind == source_kind::input && s.where == "-";
        if (!check_source_address(s, error)) {
            return false;
        }
    }
    if (stdin_sources > 1) {
        error = "standard input can feed one unit only";
        return false;
    }
    for (source_address& s : sources) {
        // The loop stops once s.unit is set, which gives the lowest free unit. For example, "--tcp
        // x --device y --unit 0" gives y unit 0 in the first pass and x unit 1 here. Because the
        // sources number no more than the units, a free unit always exists.
        for (int u = 0; s.unit < 0 && u < TAVRIX_MAX_UNITS; ++u) {
            if (!used[u]) {
                s.unit = u;
                used[u] = true;
            }
        }
    }
    return true;
}

// An empty list prints a note on standard error and still exits with EXIT_OK.
int list_ports() {
    const std::vector<platform::listed_port> ports = platform::list_serial_ports();
    if (ports.empty()) {
        std::fprintf(stderr, "tavrix live: no serial ports found (is the adapter plugged in?)\n");
    }
    for (const platform::listed_port& port : ports) {
        if (port.path == port.device) {
            std::printf("%s\n", port.path.c_str());
        } else {
            std::printf("%s -> %s\n", port.path.c_str(), port.device.c_str());
        }
    }
    return EXIT_OK;
}

}  // namespace

int run_live(int argc, char** argv) {
    // Scans the raw argv before start_command, so --list-ports works without the calibration
    // positional that live otherwise requires.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list-ports") == 0) {
            return list_ports();
        }
    }
    const command_usage usage = live_usage();
    const command_start start = start_command(usage, argc, argv);
    // No parsed arguments means start_command has already handled help or a usage error, and its
    // exit code is returned as it is.
    if (!start.args) {
        return start.exit_code;
    }
    const auto& args = *start.args;
    std::string error;
    std::vector<source_address> sources;
    if (!sources_from_args(args, sources, error)) {
        return usage_error(usage, error);
    }
    const auto unit_setup = unit_settings_from_args(args, error);
    if (!unit_setup) {
        return usage_error(usage, error);
    }
    // Points into unit_setup, which lives until the end of run_live.
    const tavrix_unit_config* config = &unit_setup->config;
    if (!assign_units(sources, error)) {
        return usage_error(usage, error);
    }
    live_settings settings;
    settings.sources = sources;
    settings.once = args.has("once");
    if (!read_baud(args, settings.baud, error)) {
        return usage_error(usage, error);
    }
    output_options outputs_wanted;
    // The output mode comes from the unit config, so unit settings must be read before the
    // outputs.
    if (!output_options_from_args(args, config->output_mode, outputs_wanted, error)) {
        return usage_error(usage, error);
    }
    const std::string raw_path = args.value_or("raw", "");
    // An empty raw_path with --raw present means the option had no file name.
    if (args.has("raw") && (raw_path.empty() || settings.sources.size() != 1)) {
        return usage_error(
            usage, raw_path.empty() ? "--raw takes a file name" : "--raw captures one unit: give one source with it");
    }
    if (!outputs_wanted.csv_path && !outputs_wanted.opentrack && !outputs_wanted.http && raw_path.empty()) {
        return usage_error(usage, "name an output: --out, --opentrack, --http or --raw");
    }

    const std::string& cal_path = args.positionals[0];
    // TCP addresses are not files, so only the calibration and the device and input paths are
    // checked against the written files.
    std::vector<std::string> inputs{cal_path};
    for (const source_address& s : settings.sources) {
        if (s.kind != source_kind::tcp) {
            inputs.push_back(s.where);
        }
    }
    std::vector<std::string> written;
    // raw_path is empty when --raw is absent, and the emptiness check skips it.
    for (const std::optional<std::string>& path : {outputs_wanted.csv_path, std::optional<std::string>(raw_path)}) {
        if (path && !path->empty()) {
            written.push_back(*path);
        }
    }
    if (!check_separate_files(inputs, written, error)) {
        return usage_error(usage, error);
    }
    // check_separate_files only sees paths; this refuses writing the capture onto a serial line
    // named among the sources.
    if (!raw_path.empty() && device_named_by(raw_path, settings.sources) != nullptr) {
        return usage_error(usage, "--raw " + output_name(raw_path) +
                                      " is the serial line the records come from; "
                                      "refusing to write to it");
    }
    if (outputs_wanted.csv_path) {
        if (const source_address* device = device_named_by(*outputs_wanted.csv_path, settings.sources)) {
            return usage_error(usage, "--out " + output_name(*outputs_wanted.csv_path) + " is the serial line '" +
                                          device->where + "' the records come from; refusing to write to it");
        }
    }
    // A closed standard input would read as one that ended at once: a run
    // that did nothing, reported as success.
    for (const source_address& s : settings.sources) {
        if (s.kind == source_kind::input && s.where == "-" && platform::standard_input_closed()) {
            return runtime_error(LIVE_COMMAND, "--input - reads standard input, which is closed");
        }
    }
    std::vector<std::uint8_t> cal;
    if (!read_calibration(LIVE_COMMAND, cal_path, cal, error)) {
        return runtime_error(LIVE_COMMAND, error);
    }
    library_session session;
    // Every unit is loaded from the same calibration bytes, config and estimator. The magnetometer
    // lag is applied after each unit is loaded.
    for (const source_address& s : settings.sources) {
        if (!load_unit(session, s.unit, cal, *config, unit_setup->estimator, LIVE_COMMAND, cal_path, error)) {
            return runtime_error(LIVE_COMMAND, error);
        }
        apply_mag_lag(session, s.unit, unit_setup->mag_lag);
    }
    return run_live_road(settings, session, outputs_wanted, config->output_mode, raw_path);
}

}  // namespace tavrix::tool
