// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// record: a unit's raw stream captured to a file of whole records, framed as
// live frames it, for replay and calibrate to read later.
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "input/record_source.hpp"
#include "platform/platform_words.hpp"
#include "realtime/raw_capture.hpp"

namespace tavrix::tool {

namespace {

// Takes exactly one positional, the output file; run_command refuses any other count with the
// message given last, so record may read positionals[0] without a check.
command_usage record_usage() {
    return {
        RECORD_COMMAND,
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

// All checks run before capture starts, so a usage mistake returns the usage exit code and no file
// is opened. Only then is the work handed to run_raw_capture.
int record(const command_usage& usage, const parsed_args& args) {
    std::optional<source_address> source;
    std::string error;
    // This can fail with an error text, or succeed with no source at all. The two cases get
    // different messages.
    if (!single_source_from_args(args, RECORD_COMMAND, source, error)) {
        return usage_error(usage, error);
    }
    if (!source) {
        return usage_error(usage, "say where the records come from: --device PATH, --tcp HOST:PORT or --input FILE");
    }
    int baud = 115200;
    // The placement of --baud is checked before its value, so "--baud 9600 --tcp ..." reports the
    // misplaced option rather than the number. The default of 115200 stays for a device given no
    // --baud.
    if (args.has("baud") && source->kind != source_kind::device) {
        return usage_error(usage, "--baud goes with --device");
    }
    if (!read_baud(args, baud, error)) {
        return usage_error(usage, error);
    }
    const std::string& out_path = args.positionals[0];
    // Only --input names a file that could clash with OUT.raw. A device or a TCP address is not
    // checked as a file here, so it gets an empty list.
    const std::vector<std::string> inputs =
        source->kind == source_kind::input ? std::vector<std::string>{source->where} : std::vector<std::string>{};
    if (!check_separate_files(inputs, {out_path}, error)) {
        return usage_error(usage, error);
    }
    // A non-null result means OUT.raw names the very line being read. Writing to it would send the
    // capture back into its own source.
    if (device_named_by(out_path, {*source}) != nullptr) {
        return usage_error(usage, output_name(out_path) + " is the line it records from; refusing to write to it");
    }
    // run_raw_capture's result is the exit code.
    return run_raw_capture({*source, baud, out_path});
}

}  // namespace

int run_record(int argc, char** argv) { return run_command(record_usage(), argc, argv, record); }

}  // namespace tavrix::tool
