// plot: azimuth, elevation and roll against time, replay output over truth.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "cli_args.hpp"
#include "commands.hpp"
#include "file_io.hpp"
#include "orientation_csv.hpp"
#include "png_export.hpp"
#include "result_fields.hpp"
#include "svg_chart.hpp"

namespace tavrix::tool {

namespace {

// The output name used when --out is not given.
constexpr const char* DEFAULT_OUT = "plot.svg";
// Smallest vertical span of a panel, so a nearly constant angle still gets a 10-degree axis
// instead of one that magnifies tiny changes.
constexpr double MIN_SPAN_DEG = 10;
// A step this large between neighbouring records is a wrap, not motion.
constexpr double WRAP_JUMP_DEG = 180;

command_usage plot_usage() {
    return {
        "plot",
        "REPLAY.csv TRUTH.csv [OPTIONS]",
        "Draws azimuth, elevation and roll against time: the output of 'tavrix replay'\n"
        "over the truth of the same stream, with the truth's motion shaded. Writes SVG,\n"
        "or PNG when the file name ends in .png (needs rsvg-convert).",
        {
            {"out", "FILE", "the picture to write (default plot.svg)"},
            {"title", "TEXT", "title above the plot"},
        },
        2,
        "expected a replay CSV and a truth CSV",
    };
}

// One chart panel: its title, the clamp for its y axis, and the pose angle it reads through a
// pointer to member.
struct angle_axis {
    const char* title;
    double limit_deg;  // the angle's own range is -limit..limit
    double sim::pose::*member;
};

// Each entry becomes one panel, in this order. Elevation is clamped to ±90 degrees, azimuth and
// roll to ±180.
constexpr angle_axis AXES[] = {
    {"azimuth (deg)", 180, &sim::pose::azimuth},
    {"elevation (deg)", 90, &sim::pose::elevation},
    {"roll (deg)", 180, &sim::pose::roll},
};

// One line per unbroken run: gaps and wraps start a new line.
void add_point(std::vector<std::vector<chart_point>>& lines, chart_point p, bool& broken) {
    // A new line starts after a gap, at the very first point, or when y jumps by more than 180
    // degrees. For example, 179 followed by -179 is a step of 358, so the wrap is not drawn as a
    // stroke across the whole panel.
    if (broken || lines.empty() || std::fabs(p.y - lines.back().back().y) > WRAP_JUMP_DEG) {
        lines.emplace_back();
    }
    lines.back().push_back(p);
    // Cleared once the point is placed, so only the next gap breaks the line again.
    broken = false;
}

// Builds one series from (time, sample) pairs. A null sample (no replay row for that index) or a
// sample without a result breaks the line. `broken` starts true so the first point opens a line.
// Angles are stored in radians and drawn in degrees.
chart_series series_of(const char* label, const char* color, double width,
                       const std::vector<std::pair<double, const orientation_sample*>>& samples,
                       double sim::pose::*member) {
    chart_series s{label, color, width, {}};
    bool broken = true;
    for (const auto& [time, sample] : samples) {
        if (sample == nullptr || !sample->has_result) {
            broken = true;
            continue;
        }
        add_point(s.lines, {time, radians_to_degrees(sample->angles.*member)}, broken);
    }
    return s;
}

void fit_range(chart_panel& panel, double limit) {
    double lo = INFINITY, hi = -INFINITY;
    for (const chart_series& s : panel.series) {
        for (const auto& line : s.lines) {
            for (const chart_point& p : line) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        }
    }
    // With no points, lo and hi stay at +inf and -inf, and this negated test falls back to the
    // full ±limit range; it also catches NaN.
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

// Merges each run of consecutive moving truth rows into one band, from the first moving row's time
// to the last one's. A single moving row gives a zero-width band, and a stationary row ends the
// band.
std::vector<chart_band> motion_bands(const std::vector<orientation_sample>& truth) {
    std::vector<chart_band> bands;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        if (!truth[i].moving) {
            continue;
        }
        if (i == 0 || !truth[i - 1].moving) {
            bands.push_back({truth[i].time_s, truth[i].time_s});
        }
        bands.back().x_to = truth[i].time_s;
    }
    return bands;
}

// Reads truth.front() and truth.back(), so truth must not be empty; run_plot checks this first.
// Replay rows are keyed by record index, and a duplicated index keeps the last row. Each output
// point takes the matching truth row's time, and truth rows with no replay row leave gaps.
chart build_chart(const std::vector<orientation_sample>& replay, const std::vector<orientation_sample>& truth,
                  const std::string& title) {
    std::unordered_map<long, const orientation_sample*> by_index;
    for (const orientation_sample& row : replay) {
        by_index[row.index] = &row;
    }
    // Both series on the truth's clock, joined by record index.
    std::vector<std::pair<double, const orientation_sample*>> truth_points, output_points;
    for (const orientation_sample& row : truth) {
        truth_points.emplace_back(row.time_s, &row);
        const auto found = by_index.find(row.index);
        output_points.emplace_back(row.time_s, found == by_index.end() ? nullptr : found->second);
    }
    chart c;
    c.title = title;
    c.x_label = "time (s)";
    c.x_min = truth.front().time_s;
    // Keeps the x range at least 1 ms wide, so a truth with a single row still has a non-zero time
    // span.
    c.x_max = std::max(truth.back().time_s, c.x_min + 1e-3);
    c.band_label = "moving";
    c.bands = motion_bands(truth);
    for (const angle_axis& axis : AXES) {
        chart_panel panel{axis.title, 0, 0, {}};
        // The truth goes in first with a wide grey stroke, and the output second with a thin blue
        // one.
        panel.series.push_back(series_of("truth", "#9a9a9a", 4.0, truth_points, axis.member));
        panel.series.push_back(series_of("output", "#1f5fbf", 1.4, output_points, axis.member));
        fit_range(panel, axis.limit_deg);
        c.panels.push_back(std::move(panel));
    }
    return c;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// start_command either yields parsed args or an exit code to return at once. The command then
// reads both CSVs, builds one SVG, and writes it as PNG or as SVG depending on the output name.
int run_plot(int argc, char** argv) {
    const command_usage usage = plot_usage();
    const command_start start = start_command(usage, argc, argv);
    if (!start.args) {
        return start.exit_code;
    }
    const auto& args = start.args;
    std::string error;
    std::vector<orientation_sample> replay;
    std::vector<orientation_sample> truth;
    if (!read_replay_and_truth(args->positionals, replay, truth, error)) {
        return runtime_error("plot", error);
    }
    if (truth.empty()) {
        // positionals[1] is the truth CSV, the second path given.
        return runtime_error("plot", "'" + args->positionals[1] + "' has no rows to plot");
    }
    const std::string out_path = args->value_or("out", DEFAULT_OUT);
    const std::string svg = render_svg(build_chart(replay, truth, args->value_or("title", "Output over truth")));

    std::string lower = out_path;
    // A lowercased copy is used only for the suffix test, so "PLOT.PNG" is also written as PNG
    // while the file keeps its name as given.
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

}  // namespace tavrix::tool
