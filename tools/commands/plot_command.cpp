// plot: azimuth, elevation and roll against time, replay output over truth.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "analysis/plot_series.hpp"
#include "charts/png_export.hpp"
#include "charts/svg_chart.hpp"
#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "formats/orientation_csv.hpp"
#include "formats/result_fields.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* DEFAULT_OUT = "plot.svg";
constexpr double MIN_SPAN_DEG = 10;
// A step this large between neighbouring records is a wrap, not motion.
constexpr double WRAP_JUMP_DEG = 180;

command_usage plot_usage() {
    return {
        "plot",
        "REPLAY.csv TRUTH.csv [OPTIONS]",
        "Draws azimuth, elevation and roll against time: the output of 'tavrix replay'\n"
        "over the truth of the same stream, with the truth's motion shaded. Writes SVG,\n"
        "or PNG when the file name ends in .png (needs rsvg-convert). A long recording is\n"
        "thinned to what the picture can show, keeping every peak. '-' reads a file\n"
        "from standard input or writes the SVG to standard output.",
        {
            {"out", "FILE", "the picture to write, .svg or .png (default plot.svg)"},
            {"title", "TEXT", "title above the plot"},
            {"from", "S", "start the plot at S seconds of the truth's clock"},
            {"to", "S", "end the plot at S seconds"},
        },
        2,
        "expected a replay CSV and a truth CSV",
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

// What the plot draws, gathered row by row.
struct plot_data {
    thinned_series truth[3];
    thinned_series output[3];
    band_list motion;
    bool output_broken = true;
    bool previous_moving = false;
    double x_min = INFINITY;
    double x_max = -INFINITY;
    std::size_t rows = 0;

    void add(const joined_row& row) {
        const double t = row.truth.time_s;
        x_min = std::min(x_min, t);
        x_max = std::max(x_max, t);
        const bool result = row.output && row.output->has_result;
        for (int a = 0; a < 3; ++a) {
            truth[a].add(t, radians_to_degrees(row.truth.angles.*AXES[a].member), rows == 0);
            if (result) {
                output[a].add(t, radians_to_degrees(row.output->angles.*AXES[a].member), output_broken);
            }
        }
        output_broken = !result;
        if (row.truth.moving) {
            motion.add(t, previous_moving);
        }
        previous_moving = row.truth.moving;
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
    c.band_label = "moving";
    c.bands = data.motion.bands();
    for (int a = 0; a < 3; ++a) {
        chart_panel panel{AXES[a].title, 0, 0, {}};
        panel.series.push_back({"truth", "#9a9a9a", 4.0, data.truth[a].lines(WRAP_JUMP_DEG)});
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

int plot(const command_usage& usage, const parsed_args& args) {
    std::optional<double> from, to;
    std::string error;
    if (!read_window(args, from, to, error)) {
        return usage_error(usage, error);
    }
    const std::string& replay_path = args.positionals[0];
    const std::string& truth_path = args.positionals[1];
    const std::string out_path = args.value_or("out", DEFAULT_OUT);
    if (!check_separate_files({replay_path, truth_path}, {out_path}, error)) {
        return usage_error(usage, error);
    }
    joined_reader rows;
    if (!rows.open(replay_path, truth_path, error)) {
        return runtime_error("plot", error);
    }
    plot_data data;
    progress_line progress("plot");
    joined_row row;
    while (rows.next(row, error)) {
        progress.update_share(rows.counts().truth_rows, rows.fraction_read());
        const double t = row.truth.time_s;
        if ((from && t < *from) || (to && t > *to)) {
            continue;
        }
        data.add(row);
    }
    progress.finish();
    if (!error.empty()) {
        return runtime_error("plot", error);
    }
    if (data.rows == 0) {
        return runtime_error("plot", input_name(truth_path) + (from || to ? " has no rows between --from and --to"
                                                                          : " has no rows to plot"));
    }
    const std::string svg = render_svg(build_chart(data, args.value_or("title", "Output over truth"), from, to));

    std::string lower = out_path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (ends_with(lower, ".png")) {
        if (!write_png_from_svg(svg, out_path, error)) {
            return runtime_error("plot", error);
        }
        return EXIT_OK;
    }
    output_file out;
    if (!out.open(out_path, error)) {
        return runtime_error("plot", error);
    }
    std::fwrite(svg.data(), 1, svg.size(), out.get());
    if (!out.close(error)) {
        return runtime_error("plot", error);
    }
    return EXIT_OK;
}

}  // namespace

int run_plot(int argc, char** argv) { return run_command(plot_usage(), argc, argv, plot); }

}  // namespace tavrix::tool
