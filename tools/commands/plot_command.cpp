// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// plot: azimuth, elevation and roll against time, replay output over truth or
// alone; or the raw channels of a recording.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/plot_series.hpp"
#include "analysis/raw_channel_plot.hpp"
#include "charts/png_export.hpp"
#include "charts/svg_chart.hpp"
#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "formats/orientation_csv.hpp"
#include "formats/result_fields.hpp"
#include "input/recording_reader.hpp"
#include "platform/platform_words.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* DEFAULT_OUT = "plot.svg";
constexpr double MIN_SPAN_DEG = 10;
// A step this large between neighbouring records is a wrap, not motion.
constexpr double WRAP_JUMP_DEG = 180;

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

struct angle_axis {
    const char* title;
    double limit_deg;  // the angle's own range is -limit..limit
    double geometry::pose::*member;
};

constexpr angle_axis AXES[] = {
    {"azimuth (deg)", 180, &geometry::pose::azimuth},
    {"elevation (deg)", 90, &geometry::pose::elevation},
    {"roll (deg)", 180, &geometry::pose::roll},
};

void fit_range(chart_panel& panel, double lo, double hi, double limit) {
    if (!(lo <= hi)) {
        lo = -limit;
        hi = limit;
    }
    const double middle = (lo + hi) / 2;
    const double span = std::max(MIN_SPAN_DEG, (hi - lo) * 1.1);
    const double step = nice_step(span, 6);
    panel.y_min = std::max(-limit, std::floor((middle - span / 2) / step) * step);
    panel.y_max = std::min(limit, std::ceil((middle + span / 2) / step) * step);
}

// What the plot draws, gathered row by row: the truth when there is one, and
// the replay's output.
struct plot_data {
    thinned_series truth[3];
    thinned_series output[3];
    band_list motion;
    bool with_truth = true;
    bool output_broken = true;
    bool previous_moving = false;
    double x_min = INFINITY;
    double x_max = -INFINITY;
    std::size_t rows = 0;

    // A row at `t`: the truth's sample (none when plotting the output alone)
    // and the replay's, if it has a row there.
    void add(double t, const orientation_sample* truth_row, const std::optional<orientation_sample>& output_row) {
        x_min = std::min(x_min, t);
        x_max = std::max(x_max, t);
        const bool result = output_row && output_row->has_result;
        for (int a = 0; a < 3; ++a) {
            if (truth_row != nullptr) {
                truth[a].add(t, radians_to_degrees(truth_row->angles.*AXES[a].member), rows == 0);
            }
            if (result) {
                output[a].add(t, radians_to_degrees(output_row->angles.*AXES[a].member), output_broken);
            }
        }
        output_broken = !result;
        if (truth_row != nullptr) {
            if (truth_row->moving) {
                motion.add(t, previous_moving);
            }
            previous_moving = truth_row->moving;
        }
        ++rows;
    }
};

chart build_chart(const plot_data& data, const std::string& title, std::optional<double> from,
                  std::optional<double> to) {
    chart c;
    c.title = title;
    c.x_label = "time (s)";
    c.x_min = from.value_or(data.x_min);
    c.x_max = std::max(to.value_or(data.x_max), c.x_min + 1e-3);
    if (data.with_truth) {
        c.band_label = "moving";
        c.bands = data.motion.bands();
    }
    for (int a = 0; a < 3; ++a) {
        chart_panel panel{AXES[a].title, 0, 0, {}};
        if (data.with_truth) {
            panel.series.push_back({"truth", "#9a9a9a", 4.0, data.truth[a].lines(WRAP_JUMP_DEG)});
        }
        panel.series.push_back({"output", "#1f5fbf", 1.4, data.output[a].lines(WRAP_JUMP_DEG)});
        const double lo = std::min(data.truth[a].y_min(), data.output[a].y_min());
        const double hi = std::max(data.truth[a].y_max(), data.output[a].y_max());
        fit_range(panel, lo, hi, AXES[a].limit_deg);
        c.panels.push_back(std::move(panel));
    }
    return c;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// --from and --to in seconds of the truth's clock.
bool read_window(const parsed_args& args, std::optional<double>& from, std::optional<double>& to, std::string& error) {
    for (const auto& [name, bound] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
        if (args.has(name)) {
            const auto value = parse_number(args.value_or(name, ""));
            if (!value || !std::isfinite(*value) || std::fabs(*value) > TIME_RANGE_S.high) {
                error = std::string("--") + name + " takes a time in seconds, not '" + args.value_or(name, "") + "'";
                return false;
            }
            *bound = *value;
        }
    }
    if (from && to && !(*from < *to)) {
        error = "--from must come before --to";
        return false;
    }
    return true;
}

bool in_window(double t, std::optional<double> from, std::optional<double> to) {
    return !(from && t < *from) && !(to && t > *to);
}

std::string no_rows(const std::string& path, std::optional<double> from, std::optional<double> to) {
    return input_name(path) + (from || to ? " has no rows between --from and --to" : " has no rows to plot");
}

// The replay's output over the truth of the same stream, walked together by index.
bool gather_over_truth(const std::string& replay_path, const std::string& truth_path, std::optional<double> from,
                       std::optional<double> to, plot_data& data, std::string& error) {
    joined_reader rows;
    if (!rows.open(replay_path, truth_path, error)) {
        return false;
    }
    progress_line progress("plot");
    joined_row row;
    while (rows.next(row, error)) {
        progress.update_share(rows.counts().truth_rows, rows.fraction_read());
        if (in_window(row.truth.time_s, from, to)) {
            data.add(row.truth.time_s, &row.truth, row.output);
        }
    }
    progress.finish();
    if (error.empty() && data.rows == 0) {
        error = no_rows(truth_path, from, to);
    }
    return error.empty();
}

// A replay CSV alone, a user's own recording without a truth: its output on
// its own clock.
bool gather_output(const std::string& replay_path, std::optional<double> from, std::optional<double> to,
                   plot_data& data, std::string& error) {
    replay_csv_reader rows;
    if (!rows.open(replay_path, error)) {
        return false;
    }
    data.with_truth = false;
    progress_line progress("plot");
    std::optional<orientation_sample> row(std::in_place);
    std::size_t read = 0;
    while (rows.next(*row, error)) {
        progress.update_share(++read, rows.fraction_read());
        if (in_window(row->time_s, from, to)) {
            data.add(row->time_s, nullptr, row);
        }
    }
    progress.finish();
    if (error.empty() && data.rows == 0) {
        error = no_rows(replay_path, from, to);
    }
    return error.empty();
}

// The raw channels of a recording, read as replay reads it: through the
// framer when it does not start on a record boundary.
bool gather_raw(const std::string& recording_path, raw_channel_plot& data, std::string& error) {
    input_file recording;
    if (!recording.open(recording_path, error)) {
        return false;
    }
    const std::uint64_t bytes = recording.size();
    recording_reader records(recording.get());
    progress_line progress("plot");
    raw_record raw;
    int resync_steps = 0;
    std::uint64_t read = 0;
    while (records.next(raw, resync_steps)) {
        data.add(raw.data());
        progress.update(++read, bytes / TAVRIX_RAW_RECORD_SIZE);
    }
    progress.finish();
    if (std::ferror(recording.get()) != 0) {
        error = file_error("cannot read", recording_path);
        return false;
    }
    if (records.framed()) {
        warning("plot", framing_note(recording_path, records.counts()));
    } else if (records.trailing_bytes() != 0) {
        warning("plot", input_name(recording_path) + " ends with " + std::to_string(records.trailing_bytes()) +
                            " bytes, not a whole 20-byte raw record; they are not drawn");
    }
    if (data.unknown() != 0) {
        warning("plot", input_name(recording_path) + " has " + std::to_string(data.unknown()) +
                            " records of an unknown format; they are not drawn");
    }
    if (data.drawn() == 0) {
        error = input_name(recording_path) + (read == 0 ? " holds no whole raw record" : " has no records to plot");
        return false;
    }
    return true;
}

// A name that promises another format (p.pdf, p.jpg) would get SVG bytes.
bool check_picture_name(const std::string& out_path, std::string& error) {
    const std::string base = out_path.substr(out_path.rfind('/') + 1);
    std::string suffix =
        base.rfind('.') == std::string::npos || base.rfind('.') == 0 ? "" : base.substr(base.rfind('.'));
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    if (!suffix.empty() && suffix != ".svg" && suffix != ".png") {
        error = "--out writes SVG (.svg, or a name without an extension) or PNG (.png), not " + suffix + ": '" +
                out_path + "'";
        return false;
    }
    return true;
}

bool write_picture(const std::string& svg, const std::string& out_path, std::string& error) {
    std::string lower = out_path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (ends_with(lower, ".png")) {
        return write_png_from_svg(svg, out_path, error);
    }
    output_file out;
    if (!out.open(out_path, error)) {
        return false;
    }
    std::fwrite(svg.data(), 1, svg.size(), out.get());
    return out.close(error);
}

int plot(const command_usage& usage, const parsed_args& args) {
    const bool raw = args.has("raw");
    const std::size_t files = args.positionals.size();
    if (raw ? files != 1 : files != 1 && files != 2) {
        return usage_error(usage, raw ? "expected one recording of raw records with --raw"
                                      : "expected a replay CSV, and optionally its truth CSV");
    }
    std::optional<double> from, to;
    std::string error;
    if (!read_window(args, from, to, error)) {
        return usage_error(usage, error);
    }
    const std::string out_path = args.value_or("out", DEFAULT_OUT);
    if (!check_separate_files(args.positionals, {out_path}, error) || !check_picture_name(out_path, error)) {
        return usage_error(usage, error);
    }
    std::string svg;
    if (raw) {
        raw_channel_plot data(from, to);
        if (!gather_raw(args.positionals[0], data, error)) {
            return runtime_error("plot", error);
        }
        svg = render_svg(data.build(args.value_or("title", "Raw channels")));
    } else {
        plot_data data;
        const bool gathered = files == 2
                                  ? gather_over_truth(args.positionals[0], args.positionals[1], from, to, data, error)
                                  : gather_output(args.positionals[0], from, to, data, error);
        if (!gathered) {
            return runtime_error("plot", error);
        }
        const char* title = files == 2 ? "Output over truth" : "Output";
        svg = render_svg(build_chart(data, args.value_or("title", title), from, to));
    }
    if (!write_picture(svg, out_path, error)) {
        return runtime_error("plot", error);
    }
    return EXIT_OK;
}

}  // namespace

int run_plot(int argc, char** argv) { return run_command(plot_usage(), argc, argv, plot); }

}  // namespace tavrix::tool
