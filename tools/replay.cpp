// replay: a raw stream and a calibration record through a fresh library
// instance, one CSV row per record.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/library.hpp"
#include "api/raw_record.hpp"
#include "cli_args.hpp"
#include "commands.hpp"
#include "estimator_choice.hpp"
#include "file_io.hpp"
#include "progress.hpp"
#include "replay_config.hpp"
#include "result_fields.hpp"

namespace tavrix::tool {

namespace {

constexpr int UNIT = 0;
constexpr double RECORDS_PER_SECOND = 160.0;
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
        {{"out", "FILE", "write the CSV to FILE (default: stdout)"}, estimator_option()},
        2,
        "expected a stream file and a calibration file",
    };
    for (const option_info& option : config_options()) {
        usage.options.push_back(option);
    }
    return usage;
}

void write_header(std::FILE* out, std::uint8_t output_mode) {
    std::fprintf(out, "index,time_s,answer");
    for (const std::string& column : result_columns(output_mode)) {
        std::fprintf(out, ",%s", column.c_str());
    }
    std::fprintf(out, "\n");
}

void write_fields(std::FILE* out, const decoded_result& result, std::uint8_t output_mode) {
    for (int i = 0; i < result.count; ++i) {
        if (output_mode == TAVRIX_OUTPUT_ANGLES) {
            std::fprintf(out, ",%.6f", radians_to_degrees(result.values[i]));
        } else {
            std::fprintf(out, ",%.9f", result.values[i]);
        }
    }
}

void write_empty_fields(std::FILE* out, std::uint8_t output_mode) {
    for (std::size_t i = 0; i < result_columns(output_mode).size(); ++i) {
        std::fputc(',', out);
    }
}

// Loads the calibration, warning about a wrong marker (the library loads the
// record all the same), and stores the configuration.
bool prepare_unit(library_state& lib, const std::vector<std::uint8_t>& cal, const tavrix_unit_config& config,
                  const std::string& cal_path) {
    if (library_caldata(lib, UNIT, cal.data()) != TAVRIX_OK) {
        char text[160];
        std::snprintf(text, sizeof text, "calibration marker in '%s' is 0x%04X, not 0x%04X; the library loads it anyway",
                      cal_path.c_str(), unsigned(cal[2] | cal[3] << 8), TAVRIX_CAL_MARKER);
        warning("replay", text);
    }
    const int answer = library_setconfig(lib, UNIT, &config);
    if (answer != TAVRIX_OK) {
        runtime_error("replay", "the library refused the configuration with code " + std::to_string(answer));
        return false;
    }
    return true;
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
    const auto estimator = estimator_from_args(*args, error);
    if (!estimator) {
        return usage_error(usage, error);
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
    if (!read_file_bytes(cal_path, cal, error)) {
        return runtime_error("replay", error);
    }
    if (cal.size() < TAVRIX_CAL_RECORD_SIZE) {
        return runtime_error("replay", "'" + cal_path + "' has " + std::to_string(cal.size()) +
                                           " bytes; a calibration record has 336");
    }
    if (cal.size() > TAVRIX_CAL_RECORD_SIZE) {
        warning("replay", "'" + cal_path + "' has " + std::to_string(cal.size()) +
                              " bytes; only the first 336 are the calibration record");
    }

    const auto lib = std::make_unique<library_state>();
    if (!prepare_unit(*lib, cal, *config, cal_path)) {
        return EXIT_FAILURE_RUNTIME;
    }
    const kalman_session_ptr kalman =
        *estimator == estimator_kind::kalman ? start_kalman_session(cal.data()) : kalman_session_ptr{};
    output_file out;
    if (!out.open(args->value_or("out", "-"), error)) {
        return runtime_error("replay", error);
    }

    const std::uint8_t mode = config->output_mode;
    const bool float_output = (config->flags & TAVRIX_FLAG_FLOAT_OUTPUT) != 0;
    write_header(out.get(), mode);
    const std::size_t records = stream.size() / TAVRIX_RAW_RECORD_SIZE;
    progress_line progress("replay", records, PROGRESS_MIN_RECORDS);
    long counter_steps = 0;
    int previous_counter = -1;
    std::uint8_t result[TAVRIX_RESULT_SIZE] = {};
    for (std::size_t i = 0; i < records; ++i) {
        const std::uint8_t* bytes = stream.data() + i * TAVRIX_RAW_RECORD_SIZE;
        decoded_result kalman_result;
        const int answer = kalman ? kalman_compute(*kalman, bytes, mode, kalman_result)
                                  : library_compute(*lib, UNIT, bytes, result);
        // A record of an unknown format carries no counter: no step.
        raw_record raw;
        std::memcpy(raw.bytes, bytes, sizeof raw.bytes);
        const record_counter counter = read_record_counter(raw);
        if (counter.known) {
            if (previous_counter >= 0) {
                const int modulus = counter.counter_modulus;
                counter_steps += ((counter.sample_counter - previous_counter) % modulus + modulus) % modulus;
            }
            previous_counter = counter.sample_counter;
        }
        std::fprintf(out.get(), "%zu,%.5f,%d", i, double(counter_steps) / RECORDS_PER_SECOND, answer);
        if (answer == TAVRIX_OK) {
            write_fields(out.get(), kalman ? kalman_result : decode_result(result, mode, float_output), mode);
        } else {
            write_empty_fields(out.get(), mode);
        }
        std::fputc('\n', out.get());
        progress.update(i + 1);
    }
    progress.finish();
    if (!out.close(error)) {
        return runtime_error("replay", error);
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
