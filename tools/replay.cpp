// replay: a raw stream and a calibration record through a fresh library
// instance, one CSV row per record.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/library.hpp"
#include "cli_args.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "progress.hpp"
#include "replay_checks.hpp"
#include "replay_config.hpp"
#include "result_fields.hpp"

namespace tavrix::tool {

namespace {

// The one unit slot this command uses: prepare_unit loads it, library_compute runs records through
// it and the loop reads its counter from unit_table at the same index.
constexpr int UNIT = 0;
// Turns summed counter steps into time_s: 320 steps since the first record give 320 / 160 =
// 2.00000 seconds, whatever the record's index is.
constexpr double RECORDS_PER_SECOND = 160.0;

// The --out option comes first, then every configuration option, so config_from_args can read
// them. replay reads positionals[0] and [1] with no size check of its own.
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
        "compare with a truth file in the field frame, add --no-zero-at-start.\n"
        "STREAM or CALIBRATION may be '-' for standard input. It ends with a summary on\n"
        "standard error: records read, dropped, results written.",
        {{"out", "FILE", "write the CSV to FILE ('-' or by default: standard output)"}},
        2,
        "expected a stream file and a calibration file",
    };
    for (const option_info& option : config_options()) {
        usage.options.push_back(option);
    }
    return usage;
}

// The rest of the header comes from result_columns, the same list write_empty_fields counts, so
// every row has as many fields as the header. A mode with no columns gives just the three fixed
// ones.
void write_header(std::FILE* out, std::uint8_t output_mode) {
    std::fprintf(out, "index,time_s,answer");
    for (const std::string& column : result_columns(output_mode)) {
        std::fprintf(out, ",%s", column.c_str());
    }
    std::fprintf(out, "\n");
}

// Takes result.count values, which decode_result sets from the mode. Angles arrive in radians and
// are written in degrees with six decimals (1.5707963 gives 90.000000); matrix and quaternion
// values are written as they are, with nine.
void write_fields(std::FILE* out, const decoded_result& result, std::uint8_t output_mode) {
    for (int i = 0; i < result.count; ++i) {
        if (output_mode == TAVRIX_OUTPUT_ANGLES) {
            std::fprintf(out, ",%.6f", radians_to_degrees(result.values[i]));
        } else {
            std::fprintf(out, ",%.9f", result.values[i]);
        }
    }
}

// A row with no result keeps the header's width: in quaternion mode, ",,,," follows
// index,time_s,answer.
void write_empty_fields(std::FILE* out, std::uint8_t output_mode) {
    for (std::size_t i = 0; i < result_columns(output_mode).size(); ++i) {
        std::fputc(',', out);
    }
}

// Loads the calibration, warning about a wrong marker (the library loads the
// record all the same), and stores the configuration.
bool prepare_unit(library_state& lib, const std::vector<std::uint8_t>& cal, const tavrix_unit_config& config,
                  const std::string& cal_path) {
    // A non-OK answer only produces a warning, and the run goes on. The marker shown is the
    // little-endian 16-bit value of bytes 2 and 3.
    if (library_caldata(lib, UNIT, cal.data()) != TAVRIX_OK) {
        char text[96];
        std::snprintf(text, sizeof text, " is 0x%04X, not 0x%04X; the library loads it anyway",
                      unsigned(cal[2] | cal[3] << 8), TAVRIX_CAL_MARKER);
        warning("replay", "calibration marker in " + input_name(cal_path) + text);
    }
    const int answer = library_setconfig(lib, UNIT, &config);
    if (answer != TAVRIX_OK) {
        runtime_error("replay", "the library refused the configuration with code " + std::to_string(answer));
        return false;
    }
    return true;
}

// Reads the calibration record, warning about extra bytes and values that
// are not finite (the library loads them and answers NaN).
bool read_calibration(const std::string& path, std::vector<std::uint8_t>& cal, std::string& error) {
    // The whole file is read. One shorter than a record fails; a longer one only warns, and cal
    // keeps all its bytes.
    if (!read_file_bytes(path, cal, error)) {
        return false;
    }
    if (cal.size() < TAVRIX_CAL_RECORD_SIZE) {
        error = input_name(path) + " has " + std::to_string(cal.size()) + " bytes; a calibration record has 336";
        return false;
    }
    if (cal.size() > TAVRIX_CAL_RECORD_SIZE) {
        warning("replay", input_name(path) + " has " + std::to_string(cal.size()) +
                              " bytes; only the first 336 are the calibration record");
    }
    const std::vector<std::string> bad = non_finite_calibration_values(cal.data());
    if (!bad.empty()) {
        warning("replay", input_name(path) + ": " + std::to_string(bad.size()) + " of its calibration values " +
                              (bad.size() == 1 ? "is" : "are") + " not finite (first: " + bad.front() +
                              "); the library loads them and its results will not be finite");
    }
    return true;
}

// The order is options, the file paths, the calibration, the stream and its size, the library, and
// only then the output. A failure at any earlier step returns before the output is opened. The
// checks after the loop can still fail once rows are written.
int replay(const command_usage& usage, const parsed_args& args) {
    std::string error;
    const auto config = config_from_args(args, error);
    if (!config) {
        return usage_error(usage, error);
    }
    const std::string& stream_path = args.positionals[0];
    const std::string& cal_path = args.positionals[1];
    const std::string out_path = args.value_or("out", "-");
    if (!check_separate_files({stream_path, cal_path}, {out_path}, error)) {
        return usage_error(usage, error);
    }

    std::vector<std::uint8_t> cal;
    if (!read_calibration(cal_path, cal, error)) {
        return runtime_error("replay", error);
    }
    input_file stream;
    if (!stream.open(stream_path, error)) {
        return runtime_error("replay", error);
    }
    // A file's size is checked before anything is written; a pipe's at its end.
    const std::uint64_t stream_bytes = stream.size();
    // A file whose size is not a multiple of 20 stops here: 50 bytes leave 50 % 20 = 10.
    if (stream_bytes % TAVRIX_RAW_RECORD_SIZE != 0) {
        return runtime_error("replay", input_name(stream_path) + " has " + std::to_string(stream_bytes) +
                                           " bytes, not a whole number of 20-byte raw records");
    }

    // A new library state on each run, so no earlier unit state reaches these results.
    const auto lib = std::make_unique<library_state>();
    if (!prepare_unit(*lib, cal, *config, cal_path)) {
        return EXIT_FAILURE_RUNTIME;
    }
    output_file out;
    if (!out.open(out_path, error)) {
        return runtime_error("replay", error);
    }

    const std::uint8_t mode = config->output_mode;
    const bool float_output = (config->flags & TAVRIX_FLAG_FLOAT_OUTPUT) != 0;
    write_header(out.get(), mode);
    const std::uint64_t records = stream_bytes / TAVRIX_RAW_RECORD_SIZE;
    progress_line progress("replay");
    const unit_state& unit = lib->unit_table[UNIT];
    replay_counts counts;
    // counter_steps sums the counter's steps since the first record; -1 means no record has been
    // read yet.
    long counter_steps = 0;
    int previous_counter = -1;
    std::uint8_t raw[TAVRIX_RAW_RECORD_SIZE];
    std::uint8_t result[TAVRIX_RESULT_SIZE] = {};
    std::size_t got = 0;
    // Only whole records enter the loop. A short read ends it, and got keeps the byte count that
    // is checked after it.
    while ((got = std::fread(raw, 1, sizeof raw, stream.get())) == sizeof raw) {
        const std::size_t i = counts.read;
        const int answer = library_compute(*lib, UNIT, raw, result);
        // The library has decoded the record's counter; a record of an unknown
        // format leaves the last one in place, which reads as no step.
        const int counter = unit.sample_counter;
        // The first record steps by 1 but adds nothing, so its time_s is 0. After that, the step
        // is the forward distance modulo the modulus (256 when the unit gives none). From 250 to 3
        // it is ((3 - 250) % 256 + 256) % 256 = 9. An unchanged counter gives 0, which counts as
        // not moving.
        int step = 1;
        if (previous_counter >= 0) {
            const int modulus = unit.counter_modulus > 0 ? unit.counter_modulus : 256;
            step = ((counter - previous_counter) % modulus + modulus) % modulus;
            counter_steps += step;
        }
        previous_counter = counter;
        // index follows the read count and time_s follows the counter, so a gap in the counter
        // shows as a jump in time.
        std::fprintf(out.get(), "%zu,%.5f,%d", i, double(counter_steps) / RECORDS_PER_SECOND, answer);
        bool finite = true;
        // finite stays true for unanswered rows, so only answered records can add to the
        // non-finite count.
        if (answer == TAVRIX_OK) {
            const decoded_result decoded = decode_result(result, mode, float_output);
            finite = result_is_finite(decoded);
            write_fields(out.get(), decoded, mode);
        } else {
            write_empty_fields(out.get(), mode);
        }
        std::fputc('\n', out.get());
        counts.add(raw, step != 0, answer == TAVRIX_OK, finite);
        progress.update(counts.read, records);
    }
    progress.finish();
    // A read error ends the loop just as end of file does; ferror tells the two apart.
    if (std::ferror(stream.get()) != 0) {
        return runtime_error("replay", "cannot read " + input_name(stream_path));
    }
    // Bytes left after the last whole record: 45 bytes read give two records and got = 5.
    if (got != 0) {
        return runtime_error("replay", input_name(stream_path) + " ends with " + std::to_string(got) +
                                           " bytes, not a whole 20-byte raw record");
    }
    if (counts.read == 0) {
        return runtime_error("replay", input_name(stream_path) + " holds no records");
    }
    // The output is closed before the summary, so a failed write or close ends as an error.
    if (!out.close(error)) {
        return runtime_error("replay", error);
    }
    std::fprintf(stderr, "tavrix replay: %s\n", counts.summary().c_str());
    if (counts.non_finite_results > 0) {
        warning("replay", std::to_string(counts.non_finite_results) + " of " + std::to_string(counts.results) +
                              " results are not finite (nan or inf in the CSV)");
    }
    return EXIT_OK;
}

}  // namespace

int run_replay(int argc, char** argv) { return run_command(replay_usage(), argc, argv, replay); }

}  // namespace tavrix::tool
