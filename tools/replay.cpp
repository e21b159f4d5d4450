// replay: a raw stream and a calibration record through a fresh library
// instance, one CSV row per record.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_args.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "live/realtime_replay.hpp"
#include "progress.hpp"
#include "replay_config.hpp"
#include "session/library_session.hpp"
#include "session/result_csv.hpp"

namespace tavrix::tool {

namespace {

constexpr int UNIT = 0;
// About a minute and a half of recording before a progress line is worth it.
constexpr std::size_t PROGRESS_MIN_RECORDS = 16000;

command_usage replay_usage() {
    command_usage usage{
        "replay",
        "STREAM CALIBRATION [OPTIONS]",
        "Runs STREAM (concatenated 20-byte raw records) through a fresh library instance\n"
        "loaded with CALIBRATION (the 336-byte calibration record) and writes one CSV row\n"
        "per record: index,time_s,answer and the decoded result (angles in degrees,\n"
        "matrix elements or quaternion components; empty while answer is 0).\n"
        "time_s counts the records' own sample counter at 160 per second.\n"
        "The defaults are the library's own after loading a calibration record; to\n"
        "compare with a truth file in the field frame, add --no-zero-at-start.",
        {{"out", "FILE", "write the CSV to FILE (default: stdout)"}},
        2,
        "expected a stream file and a calibration file",
    };
    for (const option_info& option : config_options()) {
        usage.options.push_back(option);
    }
    for (const option_info& option : realtime_options()) {
        usage.options.push_back(option);
    }
    return usage;
}

}  // namespace

int run_replay(int argc, char** argv) {
    const command_usage usage = replay_usage();
    const command_start start = start_command(usage, argc, argv);
    if (!start.args) {
        return start.exit_code;
    }
    const auto& args = start.args;
    std::string error;
    const auto config = config_from_args(*args, error);
    if (!config) {
        return usage_error(usage, error);
    }
    if (const std::string misuse = realtime_misuse(*args); !misuse.empty()) {
        return usage_error(usage, misuse);
    }
    const std::string& stream_path = args->positionals[0];
    const std::string& cal_path = args->positionals[1];

    std::vector<std::uint8_t> stream;
    if (!read_file_bytes(stream_path, stream, error)) {
        return runtime_error("replay", error);
    }
    if (stream.size() % TAVRIX_RAW_RECORD_SIZE != 0) {
        return runtime_error("replay", "'" + stream_path + "' has " + std::to_string(stream.size()) +
                                           " bytes, not a whole number of 20-byte raw records");
    }
    std::vector<std::uint8_t> cal;
    if (!read_calibration("replay", cal_path, cal, error)) {
        return runtime_error("replay", error);
    }
    library_session session;
    if (!load_unit(session, UNIT, cal, *config, "replay", cal_path, error)) {
        return runtime_error("replay", error);
    }
    if (args->has("realtime")) {
        return replay_realtime(usage, *args, session, UNIT, stream, {stream_path, cal_path});
    }
    output_file out;
    if (!out.open(args->value_or("out", "-"), error)) {
        return runtime_error("replay", error);
    }

    const std::uint8_t mode = config->output_mode;
    write_csv_header(out.get(), mode, false);
    const std::size_t records = stream.size() / TAVRIX_RAW_RECORD_SIZE;
    progress_line progress("replay", records, PROGRESS_MIN_RECORDS);
    for (std::size_t i = 0; i < records; ++i) {
        const session_result row = process_record(session, UNIT, stream.data() + i * TAVRIX_RAW_RECORD_SIZE);
        write_csv_row(out.get(), row, mode, false);
        progress.update(i + 1);
    }
    progress.finish();
    if (!out.close(error)) {
        return runtime_error("replay", error);
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
