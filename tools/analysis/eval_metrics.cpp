/*
 * Measures how far replayed orientation output lies from the truth as joined rows are added one by
 * one. Each row with a result feeds four accumulators of RMS and maximum error: azimuth, elevation
 * and roll differences wrapped to a half turn, and the total angle between the two rotation
 * matrices. The truth's moving flag marks each end of motion; through the still stretch that
 * follows, the code tracks the time of the first result after which the total error stays below
 * the threshold. finish comes last: it closes any open stretch and copies counts and statistics
 * into the report.
 */
#include "analysis/eval_metrics.hpp"

#include <cmath>

#include "formats/result_fields.hpp"

namespace tavrix::tool {

namespace {

// Wrapping the difference keeps a crossing of the half turn small: 179 against -179 degrees is an
// error of 2, not 358.
double angle_error_deg(double output, double truth) { return radians_to_degrees(geometry::wrap_angle(output - truth)); }

}  // namespace

void evaluation::accumulator::add(double error_deg) {
    // Works on magnitudes, so max is the largest absolute error and its start at 0 holds.
    const double magnitude = std::fabs(error_deg);
    sum_squares += magnitude * magnitude;
    max = std::fmax(max, magnitude);
    ++count;
}

error_stats evaluation::accumulator::stats() const {
    // With no rows the RMS is 0 rather than a division by zero.
    return {count == 0 ? 0.0 : std::sqrt(sum_squares / double(count)), max};
}

evaluation::evaluation(double threshold_deg) { report_.threshold_deg = threshold_deg; }

// Stores the open event; settling_s stays empty if no result ever settled, and settled_at_ is
// cleared for the next stretch.
void evaluation::close_event() {
    if (open_event_) {
        if (settled_at_) {
            open_event_->settling_s = *settled_at_ - open_event_->motion_end_s;
        }
        report_.settling.push_back(*open_event_);
        open_event_.reset();
        settled_at_.reset();
    }
}

void evaluation::add(const joined_row& row) {
    const orientation_sample& truth = row.truth;
    if (truth.moving) {
        close_event();
    } else if (!first_ && previous_moving_) {
        open_event_ = settling_event{truth.time_s, std::nullopt};
    }
    previous_moving_ = truth.moving;
    first_ = false;
    // Rows without a result still drive the motion tracking above but add no error.
    if (!row.output || !row.output->has_result) {
        return;
    }
    const orientation_sample& out = *row.output;
    const double total = radians_to_degrees(geometry::angle_between(out.matrix, truth.matrix));
    azimuth_.add(angle_error_deg(out.angles.azimuth, truth.angles.azimuth));
    elevation_.add(angle_error_deg(out.angles.elevation, truth.angles.elevation));
    roll_.add(angle_error_deg(out.angles.roll, truth.angles.roll));
    total_.add(total);
    // The output has settled at the first result of the still stretch after
    // which no result reaches the threshold.
    if (open_event_) {
        // !(total < threshold) also counts NaN as unsettled, and any result at or above the
        // threshold restarts the wait. With threshold 1 and totals 0.5, 2, 0.8, 0.7 at 10, 11, 12
        // and 13 s, settled_at_ ends at 12.
        if (!(total < report_.threshold_deg)) {
            settled_at_.reset();
        } else if (!settled_at_) {
            settled_at_ = truth.time_s;
        }
    }
}

eval_report evaluation::finish(const join_counts& rows) {
    close_event();
    report_.rows = rows;
    report_.compared = total_.count;
    report_.azimuth = azimuth_.stats();
    report_.elevation = elevation_.stats();
    report_.roll = roll_.stats();
    report_.total = total_.stats();
    return report_;
}

}  // namespace tavrix::tool
