// eval: replay output against the truth, as a table or as JSON.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli_args.hpp"
#include "commands.hpp"
#include "eval_metrics.hpp"

namespace tavrix::tool {

namespace {

constexpr double DEFAULT_THRESHOLD_DEG = 2.0;

command_usage eval_usage() {
    return {
        "eval",
        "REPLAY.csv TRUTH.csv [OPTIONS]",
        "Compares the output of 'tavrix replay' with the truth of the same stream, joined\n"
        "by record index: RMS and maximum error of each angle and of the total rotation\n"
        "(the angle of the rotation from truth to output), the time to the first result,\n"
        "and the settling time after each end of motion: how long the total error takes\n"
        "to fall below the threshold and stay there until the unit moves again.",
        {
            {"threshold", "DEG", "settling threshold on the total error in degrees (default 2)"},
            {"json", nullptr, "print the figures as JSON instead of a table"},
            {"moving-only", nullptr,
             "take the error figures over the truth rows whose moving is 1 only, as the\n"
             "published trials are scored (settling still follows the whole truth)"},
        },
        2,
        "expected a replay CSV and a truth CSV",
    };
}

struct settling_summary {
    std::size_t settled = 0;
    double mean_s = 0;
    double max_s = 0;
};

settling_summary summarise(const std::vector<settling_event>& events) {
    settling_summary summary;
    double sum = 0;
    for (const settling_event& event : events) {
        if (event.settling_s) {
            ++summary.settled;
            sum += *event.settling_s;
            summary.max_s = std::fmax(summary.max_s, *event.settling_s);
        }
    }
    summary.mean_s = summary.settled == 0 ? 0.0 : sum / double(summary.settled);
    return summary;
}

std::vector<orientation_sample> moving_rows(const std::vector<orientation_sample>& truth) {
    std::vector<orientation_sample> moving;
    for (const orientation_sample& row : truth) {
        if (row.moving) {
            moving.push_back(row);
        }
    }
    return moving;
}

// The error figures of the moving rows; the first result and the settling
// times stay those of the whole recording.
void apply_moving_only(eval_report& report, const eval_report& moving) {
    report.compared = moving.compared;
    report.azimuth = moving.azimuth;
    report.elevation = moving.elevation;
    report.roll = moving.roll;
    report.total = moving.total;
}

void print_table(const eval_report& report) {
    std::printf("records %zu, compared with truth %zu\n\n", report.records, report.compared);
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
    std::printf("\n%-22s %9.3f s\n", "time to first result", *report.first_result_s);
    const settling_summary summary = summarise(report.settling);
    if (report.settling.empty()) {
        std::printf("settling below %g deg: no end of motion in the truth\n", report.threshold_deg);
    } else if (summary.settled == 0) {
        std::printf("settling below %g deg: never settled after %zu ends of motion\n", report.threshold_deg,
                    report.settling.size());
    } else {
        std::printf("settling below %g deg: %zu of %zu ends of motion, mean %.3f s, max %.3f s", report.threshold_deg,
                    summary.settled, report.settling.size(), summary.mean_s, summary.max_s);
        const std::size_t unsettled = report.settling.size() - summary.settled;
        if (unsettled > 0) {
            std::printf(" (%zu did not settle before the next motion)", unsettled);
        }
        std::printf("\n");
    }
}

void print_stats_json(const char* name, const error_stats& stats) {
    std::printf("  \"%s\": {\"rms_deg\": %.6f, \"max_deg\": %.6f},\n", name, stats.rms_deg, stats.max_deg);
}

void print_json(const eval_report& report) {
    const settling_summary summary = summarise(report.settling);
    std::printf("{\n  \"records\": %zu,\n  \"compared\": %zu,\n", report.records, report.compared);
    print_stats_json("azimuth", report.azimuth);
    print_stats_json("elevation", report.elevation);
    print_stats_json("roll", report.roll);
    print_stats_json("total", report.total);
    std::printf("  \"first_result_s\": %.6f,\n", *report.first_result_s);
    std::printf("  \"settling_threshold_deg\": %g,\n", report.threshold_deg);
    std::printf("  \"settling\": [");
    for (std::size_t i = 0; i < report.settling.size(); ++i) {
        const settling_event& event = report.settling[i];
        std::printf("%s\n    {\"motion_end_s\": %.6f, \"settling_s\": ", i == 0 ? "" : ",", event.motion_end_s);
        if (event.settling_s) {
            std::printf("%.6f}", *event.settling_s);
        } else {
            std::printf("null}");
        }
    }
    std::printf("%s],\n", report.settling.empty() ? "" : "\n  ");
    std::printf("  \"settled\": %zu,\n", summary.settled);
    std::printf("  \"settling_mean_s\": ");
    if (summary.settled == 0) {
        std::printf("null,\n  \"settling_max_s\": null\n}\n");
    } else {
        std::printf("%.6f,\n  \"settling_max_s\": %.6f\n}\n", summary.mean_s, summary.max_s);
    }
}

}  // namespace

int run_eval(int argc, char** argv) {
    const command_usage usage = eval_usage();
    const command_start start = start_command(usage, argc, argv);
    if (!start.args) {
        return start.exit_code;
    }
    const auto& args = start.args;
    double threshold = DEFAULT_THRESHOLD_DEG;
    if (args->has("threshold")) {
        const auto value = parse_number(args->value_or("threshold", ""));
        if (!value || !(*value > 0) || !std::isfinite(*value)) {
            return usage_error(usage, "--threshold takes a positive number of degrees");
        }
        threshold = *value;
    }
    std::string error;
    std::vector<orientation_sample> replay;
    std::vector<orientation_sample> truth;
    if (!read_replay_and_truth(args->positionals, replay, truth, error)) {
        return runtime_error("eval", error);
    }
    eval_report report = evaluate(replay, truth, threshold);
    if (args->has("moving-only")) {
        apply_moving_only(report, evaluate(replay, moving_rows(truth), threshold));
    }
    if (report.compared == 0) {
        return runtime_error("eval", "no result of '" + args->positionals[0] +
                                         "' has a truth row of the same index; nothing to compare");
    }
    if (args->has("json")) {
        print_json(report);
    } else {
        print_table(report);
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
