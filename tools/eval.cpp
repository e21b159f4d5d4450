// eval: replay output against the truth, as a table or as JSON.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli_args.hpp"
#include "commands.hpp"
#include "eval_metrics.hpp"
#include "file_io.hpp"
#include "progress.hpp"

namespace tavrix::tool {

namespace {

// Default for --threshold, in degrees of total rotation error.
constexpr double DEFAULT_THRESHOLD_DEG = 2.0;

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

// Condensed from `settling_totals` for printing. `settled` includes the `already` ends, so
// `settled - already` is the number of ends that needed time.
struct settling_summary {
    std::size_t settled = 0;
    std::size_t already = 0;  // below the threshold as the motion ended
    double mean_s = 0;        // over every settled end, the ones already below counting 0
    double max_s = 0;
    double later_mean_s = 0;  // over the ends that took time to settle
};

settling_summary summarise(const settling_totals& all) {
    settling_summary summary;
    summary.settled = all.settled;
    summary.already = all.already;
    summary.max_s = all.max_s;
    summary.mean_s = all.settled == 0 ? 0.0 : all.sum_s / double(all.settled);
    const std::size_t later = all.settled - all.already;
    summary.later_mean_s = later == 0 ? 0.0 : all.sum_s / double(later);
    return summary;
}

// Chooses one wording for no ends, none settled, all settled at once, or a mix of instant and
// later settling, then adds how many ends never settled.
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
    std::printf("%zu of %zu ends of motion", summary.settled, ends);
    const std::size_t later = summary.settled - summary.already;
    if (later == 0) {
        std::printf(", every one already below the threshold as the motion ended");
    } else if (summary.already > 0) {
        std::printf("; %zu already below as the motion ended, the other %zu took mean %.3f s, max %.3f s",
                    summary.already, later, summary.later_mean_s, summary.max_s);
    } else {
        std::printf(", mean %.3f s, max %.3f s", summary.later_mean_s, summary.max_s);
    }
    if (summary.settled < ends) {
        std::printf(" (%zu did not settle before the next motion)", ends - summary.settled);
    }
    std::printf("\n");
}

// The error figures of the moving rows; the first result and the settling
// times stay those of the whole recording.
void apply_moving_only(eval_report& report, const eval_report& moving) {
    // `rows` and the settling fields are kept from the whole recording, so the row counts and the
    // join warning still describe both files in full.
    report.compared = moving.compared;
    report.azimuth = moving.azimuth;
    report.elevation = moving.elevation;
    report.roll = moving.roll;
    report.total = moving.total;
}

// In the table, a missing first result prints as 0; the JSON form prints null instead.
void print_table(const eval_report& report) {
    std::printf("records %zu, truth rows %zu, compared with truth %zu\n\n", report.rows.replay_rows,
                report.rows.truth_rows, report.compared);
    std::printf("%-22s %10s %10s\n", "error (deg)", "RMS", "max");
    const std::pair<const char*, const error_stats*> rows[] = {
        {"azimuth", &report.azimuth},
        {"elevation", &report.elevation},
        {"roll", &report.roll},
        {"total rotation", &report.total},
    };
    for (const auto& [name, stats] : rows) {
        std::printf("%-22s %10.3f %10.3f\n", name, stats->rms_deg, stats->max_deg);
    }
    std::printf("\n%-22s %9.3f s\n", "time to first result", report.rows.first_result_s.value_or(0));
    print_settling(report);
}

// A JSON number; JSON has no NaN or infinity, so those are null.
std::string json_number(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[48];
    // `%.6f` fixes six decimals, so very small values print as 0.000000.
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

void print_stats_json(const char* name, const error_stats& stats) {
    std::printf("  \"%s\": {\"rms_deg\": %s, \"max_deg\": %s},\n", name, json_number(stats.rms_deg).c_str(),
                json_number(stats.max_deg).c_str());
}

// Writes the object by hand. Every member line except the last ends with a comma, so
// `settling_max_s` must stay the final member.
void print_json(const eval_report& report) {
    const settling_summary summary = summarise(report.settling_all);
    std::printf("{\n  \"records\": %zu,\n  \"truth_rows\": %zu,\n  \"matched\": %zu,\n  \"compared\": %zu,\n",
                report.rows.replay_rows, report.rows.truth_rows, report.rows.matched, report.compared);
    print_stats_json("azimuth", report.azimuth);
    print_stats_json("elevation", report.elevation);
    print_stats_json("roll", report.roll);
    print_stats_json("total", report.total);
    std::printf("  \"first_result_s\": %s,\n", json_number(report.rows.first_result_s.value_or(NAN)).c_str());
    std::printf("  \"settling_threshold_deg\": %s,\n", json_number(report.threshold_deg).c_str());
    std::printf("  \"settling\": [");
    for (std::size_t i = 0; i < report.settling.size(); ++i) {
        const settling_event& event = report.settling[i];
        // The comma goes before each event after the first, so the array has no trailing comma,
        // and an empty list prints as `[]`.
        std::printf("%s\n    {\"motion_end_s\": %s, \"settling_s\": %s}", i == 0 ? "" : ",",
                    json_number(event.motion_end_s).c_str(), json_number(event.settling_s.value_or(NAN)).c_str());
    }
    std::printf("%s],\n", report.settling.empty() ? "" : "\n  ");
    // `settling` may list fewer events than `settling_all.ends` counted; the difference is
    // reported so a reader knows the list is incomplete.
    if (report.settling_all.ends > report.settling.size()) {
        std::printf("  \"settling_not_listed\": %zu,\n", report.settling_all.ends - report.settling.size());
    }
    std::printf("  \"settled\": %zu,\n  \"already_settled\": %zu,\n", summary.settled, summary.already);
    // With no settled end, the mean and max print as null rather than 0.
    const bool none = summary.settled == 0;
    std::printf("  \"settling_mean_s\": %s,\n  \"settling_max_s\": %s\n}\n",
                json_number(none ? NAN : summary.mean_s).c_str(), json_number(none ? NAN : summary.max_s).c_str());
}

// Reads both files as one joined stream, feeding every row to `figures` and, with --moving-only,
// the moving truth rows to a second evaluation. The checks for empty input come after the whole
// read, because only then are the counts known.
int eval(const command_usage& usage, const parsed_args& args) {
    double threshold = DEFAULT_THRESHOLD_DEG;
    if (args.has("threshold")) {
        const auto value = parse_number(args.value_or("threshold", ""));
        // `!(*value > 0)` also rejects NaN, which fails every comparison; `isfinite` rejects
        // infinity.
        if (!value || !(*value > 0) || !std::isfinite(*value)) {
            return usage_error(usage, "--threshold takes a positive number of degrees");
        }
        threshold = *value;
    }
    const std::string& replay_path = args.positionals[0];
    const std::string& truth_path = args.positionals[1];
    std::string error;
    if (!check_separate_files({replay_path, truth_path}, {}, error)) {
        return usage_error(usage, error);
    }
    joined_reader rows;
    if (!rows.open(replay_path, truth_path, error)) {
        return runtime_error("eval", error);
    }
    evaluation figures(threshold);
    evaluation moving_figures(threshold);
    const bool moving_only = args.has("moving-only");
    progress_line progress("eval");
    joined_row row;
    std::size_t truth_moving_rows = 0;
    while (rows.next(row, error)) {
        figures.add(row);
        // Counted whether or not --moving-only is set, but checked only when it is.
        truth_moving_rows += row.truth.moving ? 1 : 0;
        if (moving_only && row.truth.moving) {
            moving_figures.add(row);
        }
        progress.update_share(rows.counts().truth_rows, rows.fraction_read());
    }
    progress.finish();
    // `next` returns false both at the end and on failure; a non-empty `error` tells the two
    // apart.
    if (!error.empty()) {
        return runtime_error("eval", error);
    }
    eval_report report = figures.finish(rows.counts());
    if (moving_only) {
        apply_moving_only(report, moving_figures.finish(rows.counts()));
    }
    const join_counts& counts = report.rows;
    // Checked before `compared`, so a file with only a header gets its own message instead of the
    // general no-match one.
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
    // A mismatch only warns, because the figures cover just the indexes both files share.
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
