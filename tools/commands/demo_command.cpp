// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// demo: the whole road in one command: simulate the mixed recording, replay
// it through the library, print its accuracy and draw it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "sim/recording_files.hpp"

namespace tavrix::tool {

namespace {

// The demo always simulates the mixed profile. Its name also prefixes the recording's file names
// inside the output folder.
constexpr const char* DEFAULT_DIR = "tavrix-demo";
constexpr const char* PROFILE = "mixed";

command_usage demo_usage() {
    return {
        "demo",
        "[OPTIONS]",
        "Simulates the mixed recording (pans, nods, tilts and turns with still stretches\n"
        "between them), replays it through the library in the field frame, prints the\n"
        "accuracy table and plots output over truth. All files go into one folder.",
        {{"out", "DIR", "folder for the files (default tavrix-demo in the current folder)"}},
        0,
        "takes no file arguments; use --out DIR for the folder",
    };
}

// Runs a subcommand with the given arguments, as if from the command line.
int run_step(int (*command)(int, char**), std::vector<std::string> words) {
    // argv points into the by-value words vector, which outlives the call. No program name is put
    // in front, because each subcommand takes only the arguments after its name. words[0]
    // therefore arrives as the first argument.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    return command(static_cast<int>(argv.size()), argv.data());
}

int demo(const command_usage& /*usage*/, const parsed_args& args) {
    // create_directories succeeds when the folder already exists. The error_code overload turns a
    // failure into an error message instead of an exception.
    const std::filesystem::path dir = args.value_or("out", DEFAULT_DIR);
    std::error_code fs_error;
    std::filesystem::create_directories(dir, fs_error);
    if (fs_error) {
        return runtime_error("demo", "cannot create folder '" + dir.string() + "': " + fs_error.message());
    }

    const sim::profile_info* profile = sim::find_profile(PROFILE);
    const sim::recording_paths recording = sim::paths_with_prefix((dir / PROFILE).string());
    const std::string replay_csv = (dir / "mixed.replay.csv").string();
    const std::string plot_svg = (dir / "mixed.svg").string();

    std::printf("Simulating the %s profile: %.0f s, %s.\n", PROFILE, profile->seconds,
                std::string(profile->summary).c_str());
    // Flushing here makes this line come out before anything the next step prints, even when
    // stdout is a fully buffered pipe.
    std::fflush(stdout);
    std::string error;
    if (!write_simulated_recording("demo", sim::typical_settings(profile->id), recording, error)) {
        return runtime_error("demo", error);
    }
    std::printf("Replaying it through the library (output in the field frame).\n\n");
    std::fflush(stdout);
    // The steps run in sequence, and the first exit code other than EXIT_OK ends the demo with
    // that code, skipping the later steps. --no-zero-at-start keeps the output in the field frame
    // that the truth is compared against.
    if (const int rc =
            run_step(run_replay, {recording.raw, recording.calibration, "--no-zero-at-start", "--out", replay_csv});
        rc != EXIT_OK) {
        return rc;
    }
    // eval compares the replay CSV with the simulated truth and prints the accuracy table.
    if (const int rc = run_step(run_eval, {replay_csv, recording.truth}); rc != EXIT_OK) {
        return rc;
    }
    std::fflush(stdout);
    if (const int rc = run_step(run_plot, {replay_csv, recording.truth, "--out", plot_svg, "--title",
                                           "TavrixAlg demo: mixed recording, output over truth"});
        rc != EXIT_OK) {
        return rc;
    }
    // Appending an empty component adds a trailing separator, so the folder prints as
    // "tavrix-demo/".
    std::printf("\nFiles in %s:\n", (dir / "").string().c_str());
    const std::pair<std::string, const char*> files[] = {
        {recording.raw, "raw stream (20-byte records)"},
        {recording.calibration, "calibration record"},
        {recording.truth, "truth CSV"},
        {replay_csv, "library output CSV"},
        {plot_svg, "plot: output over truth (open in a browser)"},
    };
    for (const auto& [path, what] : files) {
        // Only file names are listed, left-aligned in 34 columns, since the folder was printed
        // above.
        std::printf("  %-34s %s\n", std::filesystem::path(path).filename().string().c_str(), what);
    }
    // The absolute path can be opened from anywhere, whatever the current folder of whoever reads
    // the output.
    std::printf("\nPlot: %s\n", std::filesystem::absolute(plot_svg).string().c_str());
    return EXIT_OK;
}

}  // namespace

int run_demo(int argc, char** argv) { return run_command(demo_usage(), argc, argv, demo); }

}  // namespace tavrix::tool
