// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// simulate: a simulated sensor unit moving through a built-in profile,
// written as a raw stream, a calibration record and a truth CSV.
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "formats/recording_output.hpp"
#include "geometry/angle_units.hpp"
#include "sim/recording_files.hpp"
#include "sim/simulator.hpp"

namespace tavrix::tool {

namespace {

// A day of recording is 13.8 million records; more is surely a typing slip.
constexpr double MAX_SECONDS = 7.0 * 24 * 3600;
using geometry::DEGREES_PER_RADIAN;

// Takes no positionals. All outputs are named through options, and read_paths checks that they are
// complete.
command_usage simulate_usage() {
    return {
        SIMULATE_COMMAND,
        "--out PREFIX | --out-raw FILE --out-cal FILE --out-truth FILE [OPTIONS]",
        "Simulates a sensor unit moving through a built-in motion profile and writes\n"
        "PREFIX.raw (concatenated 20-byte raw records, counter running 0..255 or 0..127),\n"
        "PREFIX.cal (the 336-byte calibration record) and PREFIX.truth.csv:\n"
        "  index,time_s,azimuth_deg,elevation_deg,roll_deg,moving\n"
        "one row per record in the stream: index its position in the file, time_s its\n"
        "sample number / 160 (dropped records leave a gap, a repeated record repeats\n"
        "its time), the true orientation in the library's Euler convention and field\n"
        "frame (what the library reports without frames or zero-at-start), and\n"
        "moving 1 while the profile moves. The same seed gives the same files.\n"
        "A FILE of '-' is standard output; the summary line goes to standard error.",
        {
            {"profile", "NAME", "motion profile (default mixed; see --list-profiles)"},
            {"seconds", "S",
             "length of the run, above 0 and at most a week (604800); a longer run repeats\n"
             "                             the profile (default: one pass)"},
            {"format", "0|1", "raw record format (default 0)"},
            {"seed", "N", "seed of the noise and of the stream faults (default 1)"},
            {"noise", "VOLTS", "standard deviation of the noise on every channel (default 0.0005)"},
            {"bias", "VOLTS", "gyro zero-rate levels away from the calibration record (default 0.02)"},
            {"drift", "VOLTS", "standard deviation of the slow wander of those levels (default 0.002)"},
            {"dip", "DEGREES", "dip of the magnetic field below the horizontal, -89..89 (default 60)"},
            {"mag-distortion", "SEVERITY",
             "iron near the magnetometer that the calibration record does not know, 0..1.5:\n"
             "                             at 1, offsets of up to a third of the field, axis scales off\n"
             "                             by up to 15 % and a skew of a few % (default 0)"},
            {"mag-turn", "DEGREES",
             "the magnetometer turned about the sensor's z against the accelerometer, -15..15,\n"
             "                             unknown to the calibration record (default 0)"},
            {"drop-rate", "P", "share of records lost on the link, 0..1 (default 0)"},
            {"repeat-rate", "P", "share of records sent twice, 0..1 (default 0)"},
            {"fault-rate", "P", "share of records with a faulty channel, 0..1 (default 0)"},
            {"out", "PREFIX", "write PREFIX.raw, PREFIX.cal and PREFIX.truth.csv"},
            {"out-raw", "FILE", "write the raw stream to FILE"},
            {"out-cal", "FILE", "write the calibration record to FILE"},
            {"out-truth", "FILE", "write the truth CSV to FILE"},
            {"out-true-cal", "FILE",
             "also write the calibration record that knows the --mag-distortion and --mag-turn\n"
             "                             (what a perfect field calibration would give) to FILE"},
            {"list-profiles", nullptr, "list the built-in profiles and exit"},
        },
        0,
        "takes no file arguments: name the outputs with --out or --out-raw, --out-cal, --out-truth",
    };
}

// Each line holds the name padded to 9 characters, the profile's length rounded to whole seconds
// in a field of 5, and its summary. A 120-second profile shows as "  120 s".
void list_profiles() {
    for (const sim::profile_info& p : sim::all_profiles()) {
        std::printf("%-9s %5.0f s  %s\n", std::string(p.name).c_str(), p.seconds, std::string(p.summary).c_str());
    }
}

// The profile is resolved first, because typical_settings supplies every default that the options
// below may override. Each read_* call leaves its target untouched when its option is absent, so
// only the options given change the profile's values.
bool read_settings(const parsed_args& args, sim::simulation_settings& settings, std::string& error) {
    const std::string name = args.value_or("profile", "mixed");
    const sim::profile_info* profile = sim::find_profile(name);
    if (profile == nullptr) {
        error = "unknown profile '" + name + "' (see --list-profiles)";
        return false;
    }
    settings = sim::typical_settings(profile->id);

    // read_positive refuses 0, negative and non-finite values and anything above MAX_SECONDS. An
    // absent --seconds keeps the profile's own length, which is one pass.
    if (!read_positive(args, "seconds", MAX_SECONDS, settings.seconds, error)) {
        return false;
    }
    long format = 0;
    // Formats 0 and 1 are the only ones accepted. The long is narrowed to int only after this
    // check.
    if (!read_integer(args, "format", 0, 1, format, error)) {
        return false;
    }
    settings.format = int(format);
    // The seed starts from the profile's default, so an absent --seed keeps it. Values are limited
    // to 0..LONG_MAX, so the cast to unsigned keeps the number as given.
    long seed = long(settings.seed);
    if (!read_integer(args, "seed", 0, LONG_MAX, seed, error)) {
        return false;
    }
    settings.seed = static_cast<std::uint64_t>(seed);
    // The dip is read and range-checked in degrees, then converted back. For example, the default
    // 60 is checked against -89..89 and stored as 60 / 57.2958, about 1.047 radians.
    double dip_degrees = settings.field.dip_radians * DEGREES_PER_RADIAN;
    double distortion = 0;
    double mag_turn = 0;
    sim::stream_fault_rates& faults = settings.faults;
    // The chain stops at the first option that fails, so error names that one only and the later
    // options are not read.
    if (!read_number(args, "noise", 0, 1, settings.noise_volts, error) ||
        !read_number(args, "bias", -1, 1, settings.gyro_bias_volts, error) ||
        !read_number(args, "drift", 0, 1, settings.gyro_drift_volts, error) ||
        !read_number(args, "dip", -89, 89, dip_degrees, error) ||
        !read_number(args, "mag-distortion", 0, 1.5, distortion, error) ||
        !read_number(args, "mag-turn", -15, 15, mag_turn, error) ||
        !read_number(args, "drop-rate", 0, 1, faults.drop, error) ||
        !read_number(args, "repeat-rate", 0, 1, faults.repeat, error) ||
        !read_number(args, "fault-rate", 0, 1, faults.fault, error)) {
        return false;
    }
    settings.field.dip_radians = dip_degrees / DEGREES_PER_RADIAN;
    // A severity of 0 keeps the profile's magnetometer distortion. Any severity above 0 replaces
    // it with one scaled to the field strength.
    if (distortion > 0) {
        settings.mag_distortion = sim::typical_distortion(distortion, settings.field.magnetic_strength);
    }
    // The turn is applied after the distortion is set, so it is added on top of whichever
    // distortion is in place.
    if (mag_turn != 0) {
        sim::turn_magnetometer(settings.mag_distortion, mag_turn);
    }
    // Each rate is already within 0..1, but they share the records. For example, 0.5 + 0.4 + 0.2 =
    // 1.1 is refused.
    if (faults.drop + faults.repeat + faults.fault > 1) {
        error = "--drop-rate, --repeat-rate and --fault-rate add up to more than 1";
        return false;
    }
    return true;
}

// --out fills all three paths from a prefix. --out-raw, --out-cal and --out-truth then override
// each path separately. All outputs, including --out-true-cal, must be distinct files.
bool read_paths(const parsed_args& args, sim::recording_paths& paths, std::string& error) {
    if (args.has("out")) {
        const std::string prefix = args.value_or("out", "");
        // rfind returns npos when there is no '/', and npos + 1 wraps to 0, so "run" gives "run".
        // "dir/" gives an empty name and "dir/.." gives "..", and both are refused below.
        const std::string last = prefix.substr(prefix.rfind('/') + 1);
        if (last.empty() || last == "." || last == ".." || prefix == "-") {
            error = "--out takes a PREFIX that ends in a name (such as dir/run), not '" + prefix + "'";
            return false;
        }
        paths = sim::paths_with_prefix(prefix);
    }
    // Applied after the prefix, so one explicit file overrides just that path. Without --out, all
    // three options must be given.
    paths.raw = args.value_or("out-raw", paths.raw);
    paths.calibration = args.value_or("out-cal", paths.calibration);
    paths.truth = args.value_or("out-truth", paths.truth);
    if (paths.raw.empty() || paths.calibration.empty() || paths.truth.empty()) {
        error = "say where to write: --out PREFIX, or all of --out-raw, --out-cal and --out-truth";
        return false;
    }
    // The optional true calibration file joins the set, so it cannot share a name with the main
    // outputs.
    std::vector<std::string> outputs = {paths.raw, paths.calibration, paths.truth};
    if (args.has("out-true-cal")) {
        outputs.push_back(args.value_or("out-true-cal", ""));
    }
    return check_separate_files({}, outputs, error);
}

bool write_true_calibration(const sim::simulation_settings& settings, const std::string& path, std::string& error) {
    // The calibration is built from the format's default, taking into account the distortion and
    // turn that read_settings set up. The ordinary .cal file does not include them.
    const sim::sensor_calibration cal =
        sim::calibration_knowing(sim::default_calibration(settings.format), settings.mag_distortion);
    const sim::cal_bytes bytes = sim::encode_calibration(cal);
    output_file out;
    if (!out.open(path, error)) {
        return false;
    }
    // A short write counts as a failure. Closing can still report an error, and that result is
    // returned.
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size()) {
        error = file_error("cannot write", path);
        return false;
    }
    return out.close(error);
}

int simulate(const command_usage& usage, const parsed_args& args) {
    if (args.has("list-profiles")) {
        list_profiles();
        return EXIT_OK;
    }
    sim::simulation_settings settings;
    sim::recording_paths paths;
    std::string error;
    if (!read_settings(args, settings, error) || !read_paths(args, paths, error)) {
        return usage_error(usage, error);
    }
    // Settings can pass every range check yet give no record at all. The message quotes the
    // --seconds value exactly as it was typed.
    if (sim::run_sample_count(settings) == 0) {
        return usage_error(usage, "--seconds " + args.value_or("seconds", "") + " is shorter than one record");
    }
    // The true calibration is written only after the main recording succeeds. Either failure goes
    // out as a runtime error with its own text.
    if (!write_simulated_recording(SIMULATE_COMMAND, settings, paths, error) ||
        (args.has("out-true-cal") && !write_true_calibration(settings, args.value_or("out-true-cal", ""), error))) {
        return runtime_error(SIMULATE_COMMAND, error);
    }
    // Status goes to stderr: stdout may be one of the files.
    const sim::profile_info& profile = sim::profile_of(settings.profile);
    // The sample count is computed again from the settings, and the seconds shown are that count
    // divided by SAMPLE_RATE_HZ. The length reported is therefore that of whole records, not the
    // --seconds given.
    std::fprintf(stderr, "simulated %s: %llu samples (%.1f s) in format %d; wrote %s, %s, %s\n",
                 std::string(profile.name).c_str(), static_cast<unsigned long long>(sim::run_sample_count(settings)),
                 double(sim::run_sample_count(settings)) / sim::SAMPLE_RATE_HZ, settings.format, paths.raw.c_str(),
                 paths.calibration.c_str(), paths.truth.c_str());
    return EXIT_OK;
}

}  // namespace

// write_recording opens the three files and passes their handles to the callback. The sample count
// goes with them, alongside a progress object. write_simulation does the writing through those
// handles.
bool write_simulated_recording(const char* command, const sim::simulation_settings& settings,
                               const sim::recording_paths& paths, std::string& error) {
    return write_recording(
        command, paths.raw, paths.calibration, paths.truth, sim::run_sample_count(settings),
        [&](std::FILE* raw, std::FILE* calibration, std::FILE* truth, const auto& progress) {
            sim::write_simulation(settings, {raw, calibration, truth}, progress);
        },
        error);
}

// simulate runs only when parsing succeeds and no positional was given.
int run_simulate(int argc, char** argv) { return run_command(simulate_usage(), argc, argv, simulate); }

}  // namespace tavrix::tool
