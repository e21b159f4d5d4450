// calibrate: a unit's calibration record refitted from a recording of the
// unit being turned through all orientations.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calibration_fit.hpp"
#include "calibration/calibration_record.hpp"
#include "cli_args.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "progress.hpp"
#include "session/library_session.hpp"

namespace tavrix::tool {

namespace {

// COMMAND names the tool in messages, the progress line and the calibration checks.
constexpr const char* COMMAND = "calibrate";
// The recording cannot support a calibration: nothing was written.
constexpr int EXIT_REFUSED = 3;

// calibrate reads positionals 0 and 1 without a check. The 2 and its message are handed to
// run_command together with calibrate.
command_usage calibrate_usage() {
    return {
        COMMAND,
        "RECORDING CAL --out NEW.cal",
        "Refits a unit's calibration from RECORDING (concatenated 20-byte raw records of\n"
        "the unit turned slowly through all orientations, and held still in a few) and\n"
        "writes NEW.cal, a complete 336-byte calibration record: the magnetometer's offsets\n"
        "and matrix from an ellipsoid fit (hard and soft iron; the field keeps its\n"
        "strength and the sensor axes their orientation); where the recording allows,\n"
        "the accelerometer's from its still poses and the two gyro scales from the turns\n"
        "between them; everything else carried over from CAL, the unit's present record.\n"
        "Prints the coverage of the sphere, the fit's residual, the field's strength\n"
        "and dip, the change from CAL and a verdict. A recording that cannot support a\n"
        "fit (too few directions: a pan only, say) is refused with the motion it lacks.\n"
        "Exit codes: 0 written, 1 a file error, 2 a usage error, 3 refused (nothing written).",
        {{"out", "FILE", "write the new calibration record to FILE (required)"}},
        2,
        "expected a recording and a calibration record",
    };
}

// A share of 0.023 prints as "+2.3 %"; the sign is always shown.
std::string signed_percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %%", 100.0 * share);
    return text;
}

std::string vector_text(const calib::vec3d& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%+.4f, %+.4f, %+.4f)", v[0], v[1], v[2]);
    return text;
}

// How a new offset and matrix differ from the old, as the sensor sees it:
// the shift of the field's centre in the old record's units and the
// stretches of the correction along its axes.
void print_change(const char* sensor, const calib::vec3d& old_offset, const calib::mat3d& old_matrix,
                  const calib::vec3d& new_offset, const calib::mat3d& new_matrix, double strength, const char* unit) {
    // The offset difference is passed through the old matrix, so the shift is in the old record's
    // corrected units. For the accelerometer, whose strength is passed as 1.0, the percentage is
    // the shift in g times 100.
    const calib::vec3d shift = calib::multiply(old_matrix, calib::operator-(new_offset, old_offset));
    calib::mat3d old_inverse;
    calib::invert(old_matrix, old_inverse);
    // new * old⁻¹ is the identity when the matrix is unchanged, so each eigenvalue is 1 and prints
    // as +0.0 %. An eigenvalue of 1.02 prints as +2.0 %.
    const calib::mat3d correction = calib::multiply(new_matrix, old_inverse);
    const calib::symmetric_eigen stretch = calib::eigen_symmetric(correction);
    std::printf("  %s offset     %s %s (%.1f %% of the field)\n", sensor, vector_text(shift).c_str(), unit,
                100.0 * calib::norm(shift) / strength);
    std::printf("  %s correction stretches %s, %s, %s along its axes\n", sensor,
                signed_percent(stretch.values[0] - 1).c_str(), signed_percent(stretch.values[1] - 1).c_str(),
                signed_percent(stretch.values[2] - 1).c_str());
}

void print_report(const calib::calibration_result& r, const calib::calibration_values& old) {
    std::printf("recording: %llu samples, %.1f s, %zu still poses\n", static_cast<unsigned long long>(r.samples),
                r.seconds, r.still_poses);
    // Coverage is printed only when it is positive, and even when the fit is refused, so the user
    // sees what the recording reached.
    if (r.coverage > 0) {
        std::printf("coverage: %.0f %% of directions\n", 100.0 * r.coverage);
    }
    // An unusable result stops after samples and coverage; the caller prints the refusal reason.
    if (!r.usable) {
        return;
    }
    std::printf("residual: %.2f %% of the field RMS (largest %.2f %%)\n", 100.0 * r.residual_rms,
                100.0 * r.residual_max);
    std::printf("field: strength %.4f (the record's units), dip %.1f degrees (spread %.1f)\n", r.field_strength,
                r.dip_deg, r.dip_spread_deg);
    std::printf("change from CAL:\n");
    print_change("magnetometer", old.mag_offset, old.mag_matrix, r.values.mag_offset, r.values.mag_matrix,
                 r.field_strength, "");
    if (r.accel_fitted) {
        print_change("accelerometer", old.accel_offset, old.accel_matrix, r.values.accel_offset, r.values.accel_matrix,
                     1.0, "g");
        std::printf("  accelerometer residual %.4f g RMS over the still poses\n", r.accel_residual);
    } else {
        std::printf("  accelerometer %s\n", r.accel_note.c_str());
    }
    const char* names[2] = {"x", "y"};
    // Only the x and y gyros have scales here, and each is printed only when fitted. The change is
    // the ratio of the new scale to the old.
    for (int g = 0; g < 2; ++g) {
        if (r.gyro[g].fitted) {
            std::printf("  gyro %s scale %.4f -> %.4f rad/s per volt (%s; %d turns, spread %.1f %%)\n", names[g],
                        old.gyro_scale[g], r.values.gyro_scale[g],
                        signed_percent(r.values.gyro_scale[g] / old.gyro_scale[g] - 1).c_str(), r.gyro[g].turns,
                        100.0 * r.gyro[g].spread);
        }
    }
    if (!r.gyro_note.empty()) {
        std::printf("  %s\n", r.gyro_note.c_str());
    }
    std::printf("verdict: %s%s%s\n", r.verdict.c_str(), r.reason.empty() ? "" : ": ", r.reason.c_str());
}

int calibrate(const command_usage& usage, const parsed_args& args) {
    const std::string& recording_path = args.positionals[0];
    const std::string& cal_path = args.positionals[1];
    // has() and the empty-value check are separate, so both a missing --out and an empty one get
    // their own message.
    if (!args.has("out")) {
        return usage_error(usage, "say where to write the new record: --out NEW.cal");
    }
    const std::string out_path = args.value_or("out", "");
    std::string error;
    if (out_path.empty()) {
        return usage_error(usage, "--out takes a file name");
    }
    // The output path must differ from both inputs before anything is read or written.
    if (!check_separate_files({recording_path, cal_path}, {out_path}, error)) {
        return usage_error(usage, error);
    }
    std::vector<std::uint8_t> cal;
    if (!read_calibration(COMMAND, cal_path, cal, error)) {
        return runtime_error(COMMAND, error);
    }
    // The marker is checked before the accumulator starts, so a file that is not a calibration
    // record gets its own message.
    if (calibration_marker(cal.data()) != cal_layout::VALID_MARKER) {
        return runtime_error(COMMAND, input_name(cal_path) +
                                          " is not a calibration record: its marker (bytes 2 and "
                                          "3) is not 0xE3C1");
    }
    calib::calibration_accumulator acc;
    if (!calib::start_accumulator(acc, cal.data(), error)) {
        return runtime_error(COMMAND, input_name(cal_path) + " cannot be refitted: " + error);
    }
    input_file recording;
    if (!recording.open(recording_path, error)) {
        return runtime_error(COMMAND, error);
    }
    // The size is checked before reading, so a recording that is not whole records fails before
    // any progress is shown.
    const std::uint64_t bytes = recording.size();
    if (bytes % TAVRIX_RAW_RECORD_SIZE != 0) {
        return runtime_error(COMMAND, input_name(recording_path) + " has " + std::to_string(bytes) +
                                          " bytes, not a whole number of 20-byte raw records");
    }
    progress_line progress(COMMAND);
    std::uint8_t raw[TAVRIX_RAW_RECORD_SIZE];
    std::size_t got = 0;
    // `got` keeps the last read's count: after the loop it is 0 at a clean end, or the length of a
    // partial tail.
    while ((got = std::fread(raw, 1, sizeof raw, recording.get())) == sizeof raw) {
        calib::add_record(acc, raw);
        progress.update(acc.records, bytes / TAVRIX_RAW_RECORD_SIZE);
    }
    progress.finish();
    if (std::ferror(recording.get()) != 0) {
        return runtime_error(COMMAND, file_error("cannot read", recording_path));
    }
    // The size was already checked, so this catches a partial record that appears only during the
    // read.
    if (got != 0) {
        return runtime_error(COMMAND, input_name(recording_path) + " ends with " + std::to_string(got) +
                                          " bytes, not a whole 20-byte raw record");
    }

    // The report is printed before the refusal check, so a refused recording still shows its
    // coverage and verdict.
    const calib::calibration_result result = calib::finish_fit(acc);
    print_report(result, acc.old_values);
    if (!result.usable) {
        std::fprintf(stderr, "tavrix %s: refused: %s; nothing written\n", COMMAND, result.refusal.c_str());
        return EXIT_REFUSED;
    }
    // updated_record starts from CAL's bytes, so everything the fit did not produce is carried
    // over.
    const calib::cal_record_bytes record = calib::updated_record(cal.data(), result.values);
    output_file out;
    if (!out.open(out_path, error)) {
        return runtime_error(COMMAND, error);
    }
    // Both the write and the close are checked. A message from close wins over the generic write
    // error.
    if (std::fwrite(record.data(), 1, record.size(), out.get()) != record.size() || !out.close(error)) {
        return runtime_error(COMMAND, error.empty() ? file_error("cannot write", out_path) : error);
    }
    std::fprintf(stderr, "tavrix %s: wrote %s\n", COMMAND, output_name(out_path).c_str());
    return EXIT_OK;
}

}  // namespace

// run_command parses the arguments against the usage and then calls calibrate.
int run_calibrate(int argc, char** argv) { return run_command(calibrate_usage(), argc, argv, calibrate); }

}  // namespace tavrix::tool
