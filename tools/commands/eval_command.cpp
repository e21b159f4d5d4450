// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// eval: replay output against the truth, as a table or as JSON.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/eval_metrics.hpp"
#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/file_io.hpp"
#include "common/progress.hpp"

namespace tavrix::tool {

namespace {

// Replays a replay CSV and a truth CSV through a joined reader that pairs rows by record index,
// feeds each pair to an evaluation, and prints the finished report as a table or as JSON. The loop
// in eval adds every joined row to one evaluation. With --moving-only it also adds the rows whose
// truth is moving to a second evaluation, whose error figures then replace the first's through
// apply_moving_only. Inputs without rows, without moving rows under --moving-only, or without a
// compared index end as runtime errors before anything is printed. Indexes found in only one file
// just raise a warning.
constexpr double DEFAULT_THRESHOLD_DEG = 2.0;

// The option names listed here are the same strings eval reads back through read_positive and
// args.has, so renaming one means changing both places.
command_usage eval_usage() {
    return {
        "eval",
        "REPLAY.csv TRUTH.csv [OPTIONS]",
        "Compares the output of 'tavrix replay' with the truth of the same stream, joined\n"
        "by record index: RMS and maximum error of each angle and of the total rotation\n"
        "(the angle of the rotation from truth to output), the time to the first result,\n"
        "and the settling time after each end of motion: how long the total error takes\n"
        "to fall below the threshold and stay there until the unit moves again.\n"
        "Both files must list their rows in rising index order; indexes that only one\n"
        "file has are counted and reported. Either file may be '-' for standard input.",
        {
            {"threshold", "DEG", "settling threshold on the total error in degrees (default 2)"},
            {"json", nullptr, "print the figures as JSON instead of a table"},
            {"moving-only", nullptr,
             "take the error figures over the truth rows whose moving is 1 only, as the\n"
             "                             published trials are scored (first result and settling stay whole)"},
        },
        2,
        "expected a replay CSV and a truth CSV",
    };
}

// Printable settling figures derived from settling_totals; the ends counted in already are a
// subset of those counted in settled.
struct settling_summary {
    std::size_t settled = 0;
    std::size_t already = 0;  // below the threshold as the motion ended
    double mean_s = 0;        // over every settled end, the ones already below counting 0
    double max_s = 0;
    double later_mean_s = 0;  // over the ends that took time to settle
};

// Both means divide the same sum_s, because ends already below the threshold add 0 to it. For
// example, settled 4, already 1 and sum_s 3.0 give mean 0.75 s and later mean 1.0 s. A zero
// divisor yields 0.
settling_summary summarise(const settling_totals& all) {
    settling_summary summary;
    summary.settled = all.settled;
    summary.already = all.already;
    summary.max_s = all.max_s;
    summary.mean_s = all.settled == 0 ? 0.0 : all.sum_s / double(all.settled);
    // already never exceeds settled, so this difference does not wrap.
    const std::size_t later = all.settled - all.already;
    summary.later_mean_s = later == 0 ? 0.0 : all.sum_s / double(later);
    return summary;
}

// Prints one line on standard output. No ends, no settled end and some settled ends each get their
// own wording. For example, ends 5, settled 4 and already 1 print "4 of 5 ends of motion settled:
// 1 already below..., the other 3 after mean..., max ...; 1 did not settle before the next
// motion".
void print_settling(const eval_report& report) {
    const settling_summary summary = summarise(report.settling_all);
    const std::size_t ends = report.settling_all.ends;
    std::printf("settling below %g deg: ", report.threshold_deg);
    if (ends == 0) {
        std::printf("no end of motion in the truth\n");
        return;
    }
    if (summary.settled == 0) {
        std::printf("never settled after %zu ends of motion\n", ends);
        return;
    }
    // One sentence whose parts agree: "every one" speaks of the ends that
    // settled, and those that did not are counted after them.
    std::printf("%zu of %zu ends of motion settled", summary.settled, ends);
    const std::size_t later = summary.settled - summary.already;
    // Every settled end was already below the threshold, so there are no settling times to show.
    if (later == 0) {
        std::printf(", every one of them already below the threshold as the motion ended");
    } else if (summary.already > 0) {
        std::printf(": %zu already below as the motion ended, the other %zu after mean %.3f s, max %.3f s",
                    summary.already, later, summary.later_mean_s, summary.max_s);
    } else {
        // With no end already below, later_mean_s equals mean_s, because later equals settled.
        std::printf(" after mean %.3f s, max %.3f s", summary.later_mean_s, summary.max_s);
    }
    // Ends of motion after which the error never stayed below the threshold before the unit moved
    // again.
    if (summary.settled < ends) {
        std::printf("; %zu did not settle before the next motion", ends - summary.settled);
    }
    std::printf("\n");
}

// The error figures of the moving rows; the first result and the settling
// times stay those of the whole recording.
void apply_moving_only(eval_report& report, const eval_report& moving) {
    // compared is replaced as well, so the table's compared count, the JSON "compared" field and
    // the compared == 0 check in eval all refer to the moving rows.
    report.compared = moving.compared;
    report.azimuth = moving.azimuth;
    report.elevation = moving.elevation;
    report.roll = moving.roll;
    report.total = moving.total;
}

void print_table(const eval_report& report) {
    std::printf("records %zu, truth rows %zu, compared with truth %zu\n\n", report.rows.replay_rows,
                report.rows.truth_rows, report.compared);
    std::printf("%-22s %10s %10s\n", "error (deg)", "RMS", "max");
    // The entries point into report, so the loop prints the four angles in a fixed order without
    // copying their stats.
    const std::pair<const char*, const error_stats*> rows[] = {
        {"azimuth", &report.azimuth},
        {"elevation", &report.elevation},
        {"roll", &report.roll},
        {"total rotation", &report.total},
    };
    for (const auto& [name, stats] : rows) {
        std::printf("%-22s %10.3f %10.3f\n", name, stats->rms_deg, stats->max_deg);
    }
    // A missing first result prints as 0.000 here, whereas the JSON prints null.
    std::printf("\n%-22s %9.3f s\n", "time to first result", report.rows.first_result_s.value_or(0));
    print_settling(report);
}

// A figure to the microdegree or microsecond the table's precision allows;
// JSON has no NaN or infinity, so those are null.
nlohmann::ordered_json json_number(double value) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    char text[48];
    // Going through "%.6f" text rounds the figure to six decimals, so 1.23456789 becomes 1.234568.
    std::snprintf(text, sizeof text, "%.6f", value);
    return std::strtod(text, nullptr);
}

// ordered_json keeps rms_deg before max_deg in the dump.
nlohmann::ordered_json stats_json(const error_stats& stats) {
    return {{"rms_deg", json_number(stats.rms_deg)}, {"max_deg", json_number(stats.max_deg)}};
}

void print_json(const eval_report& report) {
    const settling_summary summary = summarise(report.settling_all);
    const bool none = summary.settled == 0;
    nlohmann::ordered_json settling = nlohmann::ordered_json::array();
    // An end that never settled has no settling_s, and json_number turns the NaN into null.
    for (const settling_event& event : report.settling) {
        settling.push_back({{"motion_end_s", json_number(event.motion_end_s)},
                            {"settling_s", json_number(event.settling_s.value_or(NAN))}});
    }
    nlohmann::ordered_json figures = {
        {"records", report.rows.replay_rows},
        {"truth_rows", report.rows.truth_rows},
        {"matched", report.rows.matched},
        {"compared", report.compared},
        {"azimuth", stats_json(report.azimuth)},
        {"elevation", stats_json(report.elevation)},
        {"roll", stats_json(report.roll)},
        {"total", stats_json(report.total)},
        {"first_result_s", json_number(report.rows.first_result_s.value_or(NAN))},
        {"settling_threshold_deg", json_number(report.threshold_deg)},
        {"settling", settling},
    };
    // report.settling can list fewer events than settling_all.ends counts. The difference is added
    // only when it is positive.
    if (report.settling_all.ends > report.settling.size()) {
        figures["settling_not_listed"] = report.settling_all.ends - report.settling.size();
    }
    figures["settled"] = summary.settled;
    figures["already_settled"] = summary.already;
    // With no settled end, the mean and maximum are null rather than the 0 that summarise leaves.
    figures["settling_mean_s"] = json_number(none ? NAN : summary.mean_s);
    figures["settling_max_s"] = json_number(none ? NAN : summary.max_s);
    std::printf("%s\n", figures.dump(2).c_str());
}

int eval(const command_usage& usage, const parsed_args& args) {
    double threshold = DEFAULT_THRESHOLD_DEG;
    // The threshold must be positive and finite-bounded only by INFINITY. This error string lives
    // only within the if, and a second one is declared below.
    if (std::string error; !read_positive(args, "threshold", INFINITY, threshold, error)) {
        return usage_error(usage, error);
    }
    const std::string& replay_path = args.positionals[0];
    const std::string& truth_path = args.positionals[1];
    std::string error;
    // The empty list means no output file is checked here, only that the two inputs are distinct.
    if (!check_separate_files({replay_path, truth_path}, {}, error)) {
        return usage_error(usage, error);
    }
    joined_reader rows;
    if (!rows.open(replay_path, truth_path, error)) {
        return runtime_error("eval", error);
    }
    // Both evaluations use the same threshold. moving_figures receives rows only when
    // --moving-only is given.
    evaluation figures(threshold);
    evaluation moving_figures(threshold);
    const bool moving_only = args.has("moving-only");
    progress_line progress("eval");
    joined_row row;
    std::size_t truth_moving_rows = 0;
    while (rows.next(row, error)) {
        figures.add(row);
        // Counted whatever the flags, but used only for the --moving-only check after the loop.
        truth_moving_rows += row.truth.moving ? 1 : 0;
        if (moving_only && row.truth.moving) {
            moving_figures.add(row);
        }
        // Progress is measured in truth rows, together with the share of the input read so far.
        progress.update_share(rows.counts().truth_rows, rows.fraction_read());
    }
    progress.finish();
    // next returns false both at the end and on a read failure; only a non-empty error marks a
    // failure.
    if (!error.empty()) {
        return runtime_error("eval", error);
    }
    eval_report report = figures.finish(rows.counts());
    if (moving_only) {
        apply_moving_only(report, moving_figures.finish(rows.counts()));
    }
    const join_counts& counts = report.rows;
    // These checks run after finish, in this order, so an empty file is reported before the two
    // checks that follow it.
    if (counts.replay_rows == 0 || counts.truth_rows == 0) {
        return runtime_error("eval", input_name(counts.replay_rows == 0 ? replay_path : truth_path) +
                                         " has a header but no rows; nothing to compare");
    }
    if (moving_only && truth_moving_rows == 0) {
        return runtime_error("eval", "the truth " + input_name(truth_path) +
                                         " has no moving rows (moving is 0 throughout); nothing to score with "
                                         "--moving-only");
    }
    if (report.compared == 0) {
        return runtime_error("eval", "no result of " + input_name(replay_path) +
                                         " has a truth row of the same index; nothing to compare");
    }
    // A mismatch does not stop the command; the figures cover only the indexes found in both
    // files.
    if (counts.matched != counts.replay_rows || counts.matched != counts.truth_rows) {
        warning("eval", input_name(replay_path) + " has " + std::to_string(counts.replay_rows) + " rows and " +
                            input_name(truth_path) + " " + std::to_string(counts.truth_rows) + "; only the " +
                            std::to_string(counts.matched) + " indexes in both are compared");
    }
    if (args.has("json")) {
        print_json(report);
    } else {
        print_table(report);
    }
    return EXIT_OK;
}

}  // namespace

int run_eval(int argc, char** argv) { return run_command(eval_usage(), argc, argv, eval); }

}  // namespace tavrix::tool
