// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// calibrate: a unit's calibration record refitted from a recording of the
// unit being turned through all orientations.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/calibration_record.hpp"
#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "input/record_source.hpp"
#include "outputs/page_server.hpp"
#include "platform/platform_words.hpp"
#include "realtime/live_calibration.hpp"
#include "realtime/recording_calibration.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

namespace {

// The usage text promises exit codes 0 to 3. In this file argument problems go through usage_error
// and record read failures go through runtime_error.
command_usage calibrate_usage() {
    return {
        CALIBRATE_COMMAND,
        "RECORDING [CAL] --out NEW.cal\n"
        "       tavrix calibrate (--device PATH | --tcp HOST:PORT | --input FILE|-) [CAL] [--http [ADDR:]PORT] --out "
        "NEW.cal",
        "Refits a unit's calibration from RECORDING (concatenated 20-byte raw records of\n"
        "the unit turned slowly through all orientations, and held still in a few) and\n"
        "writes NEW.cal, a complete 336-byte calibration record: the magnetometer's offsets\n"
        "and matrix from an ellipsoid fit (hard and soft iron; the field keeps its\n"
        "strength and the sensor axes their orientation); where the recording allows,\n"
        "the accelerometer's from its still poses and the two gyro scales from the turns\n"
        "between them; everything else carried over from CAL, the unit's present record.\n"
        "The magnetometer's axes are turned onto the accelerometer's where the still\n"
        "poses face enough ways (the field's angle to gravity is the same in every pose).\n"
        "Without CAL the record is made from the recording alone: it then needs the\n"
        "still poses and a turn about each gyro's axis between them, or is refused with\n"
        "what it lacks; the field's strength becomes the magnetometer's unit.\n"
        "Prints the coverage of the sphere, the fit's residual, the field's strength\n"
        "and dip, the change from CAL and a verdict. A recording that cannot support a\n"
        "fit (too few directions: a pan only, say) is refused with the motion it lacks.\n"
        "Live, from a unit on a serial line, a TCP stream or an input read to its end:\n"
        "with --http the page shows the field's directions on a sphere, the coverage\n"
        "and the fit as they improve, and a button that writes NEW.cal (nothing is\n"
        "written anywhere else); the run ends with " TAVRIX_WORDS_CALIBRATE_END
        "Exit codes: 0 written (or the page's run ended), 1 a file or runtime error,\n"
        "2 a usage error, 3 refused (nothing written).",
        {
            {"out", "FILE", "write the new calibration record to FILE (required)"},
            {"device", "PATH", "calibrate live from a serial line"},
            {"tcp", "HOST:PORT", "calibrate live from a TCP stream"},
            {"input", "FILE|-", "calibrate live from a file or FIFO read to its end, or standard input"},
            {"baud", "N", "serial line speed (default 115200)"},
            {"http", "[ADDR:]PORT", "serve the calibration page (127.0.0.1 unless ADDR; port 0 picks one)"},
        },
        -1,
        nullptr,
    };
}

// No CAL: the record of unit matrices that the fit starts from.
bool read_old_record(const std::string& cal_path, std::vector<std::uint8_t>& cal, std::string& error) {
    // An empty path stands for "no CAL given" and yields calib::nominal_record. The callers set
    // the from-nothing case from the same emptiness.
    if (cal_path.empty()) {
        const tavrix::cal_record_bytes nominal = calib::nominal_record();
        cal.assign(nominal.begin(), nominal.end());
        return true;
    }
    if (!read_calibration(CALIBRATE_COMMAND, cal_path, cal, error)) {
        return false;
    }
    // A file that reads but does not carry VALID_MARKER is refused before any fit, so an arbitrary
    // file is never refitted as a calibration record.
    if (calibration_marker(cal.data()) != cal_layout::VALID_MARKER) {
        error = input_name(cal_path) + " is not a calibration record: its marker (bytes 2 and 3) is not 0xE3C1";
        return false;
    }
    return true;
}

int calibrate_live(const command_usage& usage, const parsed_args& args, const source_address& source,
                   const std::string& out_path) {
    std::string error;
    // In live mode the only positional allowed is the present calibration record; the recording
    // comes from the live source instead.
    const std::string cal_path = args.positionals.empty() ? "" : args.positionals[0];
    std::vector<std::string> inputs;
    if (!cal_path.empty()) {
        inputs.push_back(cal_path);
    }
    // Only an --input source is a file name that could coincide with --out, so a device path or
    // TCP address is not checked against it.
    if (source.kind == source_kind::input) {
        inputs.push_back(source.where);
    }
    if (!check_separate_files(inputs, {out_path}, error)) {
        return usage_error(usage, error);
    }
    live_calibration_settings settings;
    settings.source = source;
    settings.out_path = out_path;
    // Records that the record is the nominal one, so the live run can tell a fit from nothing
    // apart from a refit of CAL.
    settings.from_nothing = cal_path.empty();
    // Options are checked before the record is read, so a bad --http or --baud is a usage error
    // and no file is opened.
    if (!read_http_option(args, settings.http, error) || !read_baud(args, settings.baud, error)) {
        return usage_error(usage, error);
    }
    if (!read_old_record(cal_path, settings.cal, error)) {
        return runtime_error(CALIBRATE_COMMAND, error);
    }
    return run_live_calibration(settings);
}

int calibrate(const command_usage& usage, const parsed_args& args) {
    std::optional<source_address> source;
    std::string error;
    if (!single_source_from_args(args, CALIBRATE_COMMAND, source, error)) {
        return usage_error(usage, error);
    }
    // With a live source there can be at most one positional (CAL). Without one there must be one
    // or two: RECORDING, then optionally CAL.
    const std::size_t most = source ? 1 : 2;
    if (args.positionals.size() > most || (!source && args.positionals.empty())) {
        return usage_error(usage, source ? "expected at most one calibration record after the live source"
                                         : "expected a recording and, if the unit has one, its calibration record");
    }
    // --http and --baud apply only to a live run, so they are refused with a recording file.
    if (!source && (args.has("http") || args.has("baud"))) {
        return usage_error(usage, "--http and --baud need a live source: --device, --tcp or --input");
    }
    // has() catches an absent --out, and the emptiness check below catches --out given with an
    // empty name. Both are usage errors.
    if (!args.has("out")) {
        return usage_error(usage, "say where to write the new record: --out NEW.cal");
    }
    const std::string out_path = args.value_or("out", "");
    if (out_path.empty()) {
        return usage_error(usage, "--out takes a file name");
    }
    if (source) {
        return calibrate_live(usage, args, *source, out_path);
    }
    // Offline mode: the first positional is the recording and the optional second is CAL.
    const std::string& recording_path = args.positionals[0];
    const std::string cal_path = args.positionals.size() > 1 ? args.positionals[1] : "";
    std::vector<std::string> inputs = {recording_path};
    if (!cal_path.empty()) {
        inputs.push_back(cal_path);
    }
    if (!check_separate_files(inputs, {out_path}, error)) {
        return usage_error(usage, error);
    }
    std::vector<std::uint8_t> cal;
    if (!read_old_record(cal_path, cal, error)) {
        return runtime_error(CALIBRATE_COMMAND, error);
    }
    // The four fields are filled in declaration order: recording, CAL path (empty when none),
    // output path and the starting record bytes.
    return run_recording_calibration({recording_path, cal_path, out_path, cal});
}

}  // namespace

int run_calibrate(int argc, char** argv) { return run_command(calibrate_usage(), argc, argv, calibrate); }

}  // namespace tavrix::tool
