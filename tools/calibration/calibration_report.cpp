// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/calibration_report.hpp"

#include <cstdio>

#include "calibration/calibration_record.hpp"
#include "calibration/sensor_alignment.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"

namespace tavrix::tool {

namespace {

// Always signed, so a shrink reads as negative: a share of 0.012 prints "+1.2 %", -0.015 prints
// "-1.5 %".
std::string signed_percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %%", 100.0 * share);
    return text;
}

// Signed with four decimals so that the components of successive vectors line up in columns.
std::string vector_text(const calib::vec3d& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%+.4f, %+.4f, %+.4f)", v[0], v[1], v[2]);
    return text;
}

// How a new offset and matrix differ from the old, as the sensor sees it:
// the shift of the field's centre in the old record's units and the
// stretches of the correction along its axes.
// `turn`: the rotation within the correction, which turns the sensor's axes,
// taken out before its stretches are read.
void print_change(const char* sensor, const calib::vec3d& old_offset, const calib::mat3d& old_matrix,
                  const calib::vec3d& new_offset, const calib::mat3d& new_matrix, double strength, const char* unit,
                  const calib::mat3d& turn = calib::IDENTITY3) {
    // The shift comes back in the old record's units, and the stretches have `turn` already taken
    // out.
    const calib::sensor_change change = calib::change_of(old_offset, old_matrix, new_offset, new_matrix, turn);
    const calib::vec3d& shift = change.shift;
    const calib::vec3d& stretch = change.stretch;
    // The shift's length as a share of `strength`: a shift of length 0.02 at strength 0.5 prints
    // 4.0 %; the accelerometer passes 1.0, so its share is of 1 g.
    std::printf("  %s offset     %s %s (%.1f %% of the field)\n", sensor, vector_text(shift).c_str(), unit,
                100.0 * calib::norm(shift) / strength);
    // Each stretch less 1, so an unchanged axis prints +0.0 % and a stretch of 0.985 prints -1.5
    // %.
    std::printf("  %s correction stretches %s, %s, %s along its axes\n", sensor, signed_percent(stretch[0] - 1).c_str(),
                signed_percent(stretch[1] - 1).c_str(), signed_percent(stretch[2] - 1).c_str());
}

// A record made from nothing: what was measured, in the record's terms.
void print_measured(const calib::calibration_result& r) {
    // With no record the old matrices were unit and the offsets zero, so these offsets are in
    // channel volts.
    const calib::calibration_values& v = r.values;
    std::printf("measured (no CAL):\n");
    std::printf("  magnetometer offset %s V, field strength 1 in the new record's units\n",
                vector_text(v.mag_offset).c_str());
    std::printf("  accelerometer offset %s V, residual %.4f g RMS over the still poses\n",
                vector_text(v.accel_offset).c_str(), r.accel_residual);
}

}  // namespace

void print_report(const calib::calibration_result& r, const calib::calibration_accumulator& acc) {
    const calib::calibration_values& old = acc.old_values;
    // Printed even for a refused fit, so the person sees how much was recorded before being told
    // why it was refused.
    std::printf("recording: %llu samples, %.1f s, %zu still poses\n", static_cast<unsigned long long>(r.samples),
                r.seconds, r.still_poses);
    // A coverage of 0 is left out rather than printed as 0 %.
    if (r.coverage > 0) {
        std::printf("coverage: %.0f %% of directions\n", 100.0 * r.coverage);
    }
    // A refused fit stops after the recording and coverage; report_and_write says the refusal on
    // standard error.
    if (!r.usable) {
        return;
    }
    std::printf("residual: %.2f %% of the field RMS (largest %.2f %%)\n", 100.0 * r.residual_rms,
                100.0 * r.residual_max);
    std::printf("field: strength %.4f (the record's units), dip %.1f degrees (spread %.1f)\n", r.field_strength,
                r.dip_deg, r.dip_spread_deg);
    if (r.mag_turn_fitted) {
        std::printf("magnetometer turned %s against the accelerometer\n",
                    calib::turn_text(r.mag_turn_deg, r.mag_turn_axis).c_str());
    }
    if (r.gyro_turn_fitted) {
        std::printf("accelerometer turned %s against the gyros (both field sensors turned with it)\n",
                    calib::turn_text(r.gyro_turn_deg, r.gyro_turn_axis).c_str());
    } else {
        std::printf("accelerometer against the gyros: %s\n", r.gyro_turn_note.c_str());
    }
    if (acc.from_nothing) {
        print_measured(r);
    } else {
        std::printf("change from CAL:\n");
        // The new magnetometer matrix carries its turn onto the accelerometer and then the
        // accelerometer's turn onto the gyros, so their product is taken out before the stretches
        // are read.
        print_change("magnetometer", old.mag_offset, old.mag_matrix, r.values.mag_offset, r.values.mag_matrix,
                     r.field_strength, "", calib::multiply(r.gyro_turn, r.mag_turn));
        if (!r.mag_turn_fitted) {
            std::printf("  magnetometer axes %s\n", r.mag_turn_note.c_str());
        }
    }
    // The empty branch keeps a record from nothing out of both branches below.
    if (acc.from_nothing) {
        // Measured above: a record from nothing has its accelerometer fitted.
    } else if (r.accel_fitted) {
        // Strength 1.0 because the accelerometer's unit is g, so its offset share is a share of 1
        // g.
        print_change("accelerometer", old.accel_offset, old.accel_matrix, r.values.accel_offset, r.values.accel_matrix,
                     1.0, "g", r.gyro_turn);
        std::printf("  accelerometer residual %.4f g RMS over the still poses\n", r.accel_residual);
    } else {
        std::printf("  accelerometer %s\n", r.accel_note.c_str());
    }
    const char* names[2] = {"x", "y"};
    // Only fitted gyros are printed; index 0 is gyro x (channel 6), index 1 gyro y (channel 5).
    for (int g = 0; g < 2; ++g) {
        if (r.gyro[g].fitted) {
            if (acc.from_nothing) {
                std::printf("  gyro %s scale %.4f rad/s per volt (%d turns, spread %.1f %%)\n", names[g],
                            r.values.gyro_scale[g], r.gyro[g].turns, 100.0 * r.gyro[g].spread);
            } else {
                // The percentage is the new scale over the old less 1: old 0.0100, new 0.0102
                // prints +2.0 %.
                std::printf("  gyro %s scale %.4f -> %.4f rad/s per volt (%s; %d turns, spread %.1f %%)\n", names[g],
                            old.gyro_scale[g], r.values.gyro_scale[g],
                            signed_percent(r.values.gyro_scale[g] / old.gyro_scale[g] - 1).c_str(), r.gyro[g].turns,
                            100.0 * r.gyro[g].spread);
            }
        }
    }
    if (!r.gyro_note.empty()) {
        std::printf("  %s\n", r.gyro_note.c_str());
    }
    // The colon and reason only when there is a reason, e.g. "verdict: good" or "verdict: fair: "
    // followed by the reason.
    std::printf("verdict: %s%s%s\n", r.verdict.c_str(), r.reason.empty() ? "" : ": ", r.reason.c_str());
}

bool write_new_record(const std::uint8_t* old_record, const calib::calibration_result& result, const std::string& path,
                      std::string& error) {
    // The record is built before the file is opened; its values are the result's, everything else
    // the old record's bytes.
    const tavrix::cal_record_bytes record = calib::updated_record(old_record, result.values);
    output_file out;
    if (!out.open(path, error)) {
        return false;
    }
    // A short write counts as failure; the whole record must go out in one write.
    if (std::fwrite(record.data(), 1, record.size(), out.get()) != record.size()) {
        error = file_error("cannot write", path);
        return false;
    }
    return out.close(error);
}

int report_and_write(const char* command, const calib::calibration_result& result,
                     const calib::calibration_accumulator& acc, const std::uint8_t* old_record,
                     const std::string& out_path) {
    print_report(result, acc);
    // A refusal still follows the report, so what was measured is shown; nothing is written and
    // the exit is EXIT_REFUSED.
    if (!result.usable) {
        std::fprintf(stderr, "tavrix %s: refused: %s; nothing written\n", command, result.refusal.c_str());
        return EXIT_REFUSED;
    }
    std::string error;
    if (!write_new_record(old_record, result, out_path, error)) {
        return runtime_error(command, error);
    }
    // Status goes to standard error, keeping standard output for the report alone.
    std::fprintf(stderr, "tavrix %s: wrote %s\n", command, output_name(out_path).c_str());
    return EXIT_OK;
}

}  // namespace tavrix::tool
