// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// plot: azimuth, elevation and roll against time, replay output over truth or
// alone; or the raw channels of a recording.
#include <optional>
#include <string>
#include <utility>

#include "charts/svg_chart.hpp"
#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "formats/orientation_csv.hpp"
#include "platform/platform_words.hpp"
#include "plotting/orientation_plot.hpp"
#include "plotting/picture_file.hpp"
#include "plotting/raw_plot.hpp"

namespace tavrix::tool {

namespace {

// Checks plot's arguments, reads the optional --from and --to window, and makes sure the picture
// neither overwrites an input nor has an unsupported name. It then builds a chart from a raw
// recording, from a replay over its truth, or from a replay alone. The chart is always rendered to
// SVG text before write_picture stores it under the output name.
constexpr const char* DEFAULT_OUT = "plot.svg";

command_usage plot_usage() {
    return {
        "plot",
        "REPLAY.csv [TRUTH.csv] | --raw RECORDING.raw [OPTIONS]",
        "Draws azimuth, elevation and roll against time: the output of 'tavrix replay'\n"
        "over the truth of the same stream, with the truth's motion shaded, or alone.\n"
        "With --raw, draws a recording's eight raw channels in volts, the counter's\n"
        "step from record to record and the faulty channels, for a unit that\n"
        "misbehaves. --from and --to count seconds of the truth's clock, else of the\n"
        "replay's or, with --raw, of the unit's counter. Writes SVG, or PNG when the\n"
        "file name ends in .png (" TAVRIX_WORDS_PNG_NEEDS
        "). A long recording is thinned\n"
        "to what the picture can show, keeping every peak. '-' reads a file from\n"
        "standard input or writes the SVG to standard output.",
        {
            {"out", "FILE", "the picture to write, .svg or .png (default plot.svg)"},
            {"title", "TEXT", "title above the plot"},
            {"raw", nullptr, "draw a recording's raw channels"},
            {"from", "S", "start the plot at S seconds"},
            {"to", "S", "end the plot at S seconds"},
        },
        -1,
        nullptr,
    };
}

// --from and --to in seconds of the truth's clock, or of the replay's or the
// unit's when there is no truth.
bool read_window(const parsed_args& args, plot_window& window, std::string& error) {
    // read_number runs for both names even when an option is absent. Only a given option sets its
    // bound, so an absent one stays empty.
    for (const auto& [name, bound] : {std::pair{"from", &window.from}, std::pair{"to", &window.to}}) {
        double seconds = 0;
        if (!read_number(args, name, TIME_RANGE_S.low, TIME_RANGE_S.high, seconds, error)) {
            return false;
        }
        if (args.has(name)) {
            *bound = seconds;
        }
    }
    // The negated comparison also refuses equal bounds, such as --from 5 --to 5.
    if (window.from && window.to && !(*window.from < *window.to)) {
        error = "--from must come before --to";
        return false;
    }
    return true;
}

int plot(const command_usage& usage, const parsed_args& args) {
    const bool raw = args.has("raw");
    const std::size_t files = args.positionals.size();
    // --raw takes exactly one file; without it, a replay alone or a replay and its truth.
    if (raw ? files != 1 : files != 1 && files != 2) {
        return usage_error(usage, raw ? "expected one recording of raw records with --raw"
                                      : "expected a replay CSV, and optionally its truth CSV");
    }
    plot_window window;
    std::string error;
    if (!read_window(args, window, error)) {
        return usage_error(usage, error);
    }
    const std::string out_path = args.value_or("out", DEFAULT_OUT);
    if (!check_separate_files(args.positionals, {out_path}, error) || !check_picture_name(out_path, error)) {
        return usage_error(usage, error);
    }
    const std::string& input = args.positionals[0];
    chart drawn;
    bool gathered = false;
    if (raw) {
        // Each of the three cases has its own default title when --title is not given.
        gathered = gather_raw_chart(input, window, args.value_or("title", "Raw channels"), drawn, error);
    } else if (files == 2) {
        gathered = gather_orientation_chart(input, args.positionals[1], window,
                                            args.value_or("title", "Output over truth"), drawn, error);
    } else {
        gathered =
            gather_orientation_chart(input, std::nullopt, window, args.value_or("title", "Output"), drawn, error);
    }
    // A failure in gathering or in writing leaves its reason in error, which is reported as a
    // runtime error.
    if (!gathered || !write_picture(render_svg(drawn), out_path, error)) {
        return runtime_error("plot", error);
    }
    return EXIT_OK;
}

}  // namespace

// run_command takes plot_usage together with plot and calls plot with the parsed arguments.
int run_plot(int argc, char** argv) { return run_command(plot_usage(), argc, argv, plot); }

}  // namespace tavrix::tool
