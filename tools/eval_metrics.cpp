/*
 * Scores replayed orientations against truth rows matched by index. The replay rows that have a
 * result go into a map keyed by index; each truth row then gets the total rotation error of its
 * match, or nothing. Those errors feed both the per-angle RMS and maximum accumulators and the
 * settling search. The map holds pointers into `replay`, so that vector must stay alive while
 * `evaluate` runs, and a later replay row with the same index replaces an earlier one.
 */
#include "eval_metrics.hpp"

#include <cmath>
#include <unordered_map>

#include "result_fields.hpp"

namespace tavrix::tool {

namespace {

struct accumulator {
    double sum_squares = 0;
    double max = 0;
    std::size_t count = 0;

    // Errors are folded in as magnitudes, so `max` is the largest absolute error; for example,
    // errors 3 and -4 give sum of squares 25, RMS sqrt(12.5) = 3.536 and max 4. With no samples,
    // `stats` reports 0 for both rather than dividing by zero.
    void add(double error_deg) {
        const double magnitude = std::fabs(error_deg);
        sum_squares += magnitude * magnitude;
        max = std::fmax(max, magnitude);
        ++count;
    }
    error_stats stats() const { return {count == 0 ? 0.0 : std::sqrt(sum_squares / double(count)), max}; }
};

// Wrapping the difference keeps errors across the ±180° seam small: an output of 179° against a
// truth of -179° differs by 358°, which wraps to -2°, and the accumulator counts it as 2.
double angle_error_deg(double output, double truth) { return radians_to_degrees(sim::wrap_angle(output - truth)); }

// The total error of every truth row, or nothing where the replay had no
// result for it.
std::vector<std::optional<double>> total_errors(const std::vector<orientation_sample>& truth,
                                                const std::unordered_map<long, const orientation_sample*>& output) {
    std::vector<std::optional<double>> errors(truth.size());
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const auto found = output.find(truth[i].index);
        if (found != output.end()) {
            errors[i] = radians_to_degrees(sim::angle_between(found->second->matrix, truth[i].matrix));
        }
    }
    return errors;
}

std::vector<settling_event> settling_events(const std::vector<orientation_sample>& truth,
                                            const std::vector<std::optional<double>>& errors, double threshold_deg) {
    std::vector<settling_event> events;
    for (std::size_t end = 1; end < truth.size(); ++end) {
        // An end of motion is a still row right after a moving row, so the first row can never be
        // one.
        if (!truth[end - 1].moving || truth[end].moving) {
            continue;
        }
        settling_event event{truth[end].time_s, std::nullopt};
        // Walk the still stretch; the output has settled at the first result
        // after which no result reaches the threshold.
        std::optional<double> settled_at;
        for (std::size_t i = end; i < truth.size() && !truth[i].moving; ++i) {
            if (!errors[i]) {
                continue;
            }
            // Any result at or above the threshold restarts the search, so `settled_at` ends at
            // the start of the last run below it; rows without a result neither break nor start a
            // run. For example, errors 3, 1, 2.5, 1, 0.5 at threshold 2 settle at the fourth row.
            if (*errors[i] >= threshold_deg) {
                settled_at.reset();
            } else if (!settled_at) {
                settled_at = truth[i].time_s;
            }
        }
        if (settled_at) {
            event.settling_s = *settled_at - event.motion_end_s;
        }
        events.push_back(event);
    }
    return events;
}

}  // namespace

eval_report evaluate(const std::vector<orientation_sample>& replay, const std::vector<orientation_sample>& truth,
                     double threshold_deg) {
    eval_report report;
    report.records = replay.size();
    report.threshold_deg = threshold_deg;

    std::unordered_map<long, const orientation_sample*> output;
    for (const orientation_sample& row : replay) {
        if (row.has_result) {
            output[row.index] = &row;
            if (!report.first_result_s) {
                report.first_result_s = row.time_s;
            }
        }
    }
    const std::vector<std::optional<double>> errors = total_errors(truth, output);
    accumulator azimuth, elevation, roll, total;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        if (!errors[i]) {
            continue;
        }
        // `errors[i]` is set only when the index was found in `output`, so `at` cannot throw here.
        const orientation_sample& out = *output.at(truth[i].index);
        azimuth.add(angle_error_deg(out.angles.azimuth, truth[i].angles.azimuth));
        elevation.add(angle_error_deg(out.angles.elevation, truth[i].angles.elevation));
        roll.add(angle_error_deg(out.angles.roll, truth[i].angles.roll));
        total.add(*errors[i]);
    }
    report.compared = total.count;
    report.azimuth = azimuth.stats();
    report.elevation = elevation.stats();
    report.roll = roll.stats();
    report.total = total.stats();
    report.settling = settling_events(truth, errors, threshold_deg);
    return report;
}

}  // namespace tavrix::tool
