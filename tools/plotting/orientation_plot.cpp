// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "plotting/orientation_plot.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/plot_series.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"
#include "formats/orientation_csv.hpp"
#include "formats/result_fields.hpp"

namespace tavrix::tool {

namespace {

// Smallest vertical span of a panel, in degrees.
constexpr double MIN_SPAN_DEG = 10;
// A step this large between neighbouring records is a wrap, not motion.
constexpr double WRAP_JUMP_DEG = 180;

struct angle_axis {
    const char* title;
    double limit_deg;  // the angle's own range is -limit..limit
    double geometry::pose::*member;
};

// Indexed 0..2 in step with plot_data's truth and output arrays.
constexpr angle_axis AXES[] = {
    {"azimuth (deg)", 180, &geometry::pose::azimuth},
    {"elevation (deg)", 90, &geometry::pose::elevation},
    {"roll (deg)", 180, &geometry::pose::roll},
};

// The caller supplies the data range; an empty or NaN range (!(lo <= hi)) uses the full ±limit.
// Example: lo = -5 and hi = 3 give a middle of -1 and a span of max(10, 8.8) = 10. That is -6..4,
// which is then rounded outward to nice_step multiples and clamped to ±limit.
void fit_angle_range(chart_panel& panel, double lo, double hi, double limit) {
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
    // One thinned series per angle, in AXES order; the same holds for `output`.
    thinned_series truth[3];
    thinned_series output[3];
    band_list motion;
    // False when only the replay is plotted; build_chart then leaves out the truth series and the
    // motion bands.
    bool with_truth = true;
    // Starts true so the first output point opens a line, and stays true after any row without a
    // result.
    bool output_broken = true;
    // Whether the last truth row was moving; it is passed to motion.add with each moving row.
    bool previous_moving = false;
    // x_min and x_max start at ±infinity and widen with each row added, which means rows inside
    // the window only.
    double x_min = INFINITY;
    double x_max = -INFINITY;
    // Rows added so far; while it is 0, the truth's first point is flagged as a break.
    std::size_t rows = 0;

    // A row at `t`: the truth's sample (none when plotting the output alone)
    // and the replay's, if it has a row there.
    void add(double t, const orientation_sample* truth_row, const std::optional<orientation_sample>& output_row) {
        // The x range follows every row, even a row where the output has no result.
        x_min = std::min(x_min, t);
        x_max = std::max(x_max, t);
        // A replay row counts only when it has a result; a missing row or one without a result
        // breaks the output line before the next result.
        const bool result = output_row && output_row->has_result;
        for (int a = 0; a < 3; ++a) {
            if (truth_row != nullptr) {
                truth[a].add(t, radians_to_degrees(truth_row->angles.*AXES[a].member), rows == 0);
            }
            if (result) {
                output[a].add(t, radians_to_degrees(output_row->angles.*AXES[a].member), output_broken);
            }
        }
        // Set after the loop, so all three axes see the same break flag for this row.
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

// Window bounds, when given, override the data's x range, so the axis spans exactly --from..--to.
// x_max is still kept at least 1 ms past x_min.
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
        // The range covers both series; without a truth, truth[a] has received no points.
        const double lo = std::min(data.truth[a].y_min(), data.output[a].y_min());
        const double hi = std::max(data.truth[a].y_max(), data.output[a].y_max());
        fit_angle_range(panel, lo, hi, AXES[a].limit_deg);
        c.panels.push_back(std::move(panel));
    }
    return c;
}

// Inclusive at both ends, and an absent bound does not limit. Example: from = 2 and to = 5 keep t
// = 2 and t = 5 but drop t = 5.01.
bool in_window(double t, std::optional<double> from, std::optional<double> to) {
    return !(from && t < *from) && !(to && t > *to);
}

std::string no_rows(const std::string& path, std::optional<double> from, std::optional<double> to) {
    // Mentions the window when either bound was set, so an empty window is not mistaken for an
    // empty file.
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
        // Progress is counted in truth rows, with the reader's fraction of input read.
        progress.update_share(rows.counts().truth_rows, rows.fraction_read());
        if (in_window(row.truth.time_s, from, to)) {
            // Times come from the truth's clock; row.output is empty when the replay has no row
            // for that record.
            data.add(row.truth.time_s, &row.truth, row.output);
        }
    }
    progress.finish();
    // An empty window becomes the error only when reading succeeded, so a read error is kept as it
    // is.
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
    // Set before any row is added, so build_chart later omits the truth series and bands.
    data.with_truth = false;
    progress_line progress("plot");
    // An optional built in place, so it can be handed to add as the output row directly.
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

}  // namespace

// Picks the reader by whether a truth path was given. `result` is assigned only after gathering
// succeeds, so it is untouched on failure.
bool gather_orientation_chart(const std::string& replay_path, const std::optional<std::string>& truth_path,
                              const plot_window& window, const std::string& title, chart& result, std::string& error) {
    plot_data data;
    const bool gathered = truth_path ? gather_over_truth(replay_path, *truth_path, window.from, window.to, data, error)
                                     : gather_output(replay_path, window.from, window.to, data, error);
    if (!gathered) {
        return false;
    }
    result = build_chart(data, title, window.from, window.to);
    return true;
}

}  // namespace tavrix::tool
