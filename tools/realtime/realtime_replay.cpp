#include "realtime/realtime_replay.hpp"

#include <cstdio>

#include "input/record_pacer.hpp"
#include "input/stop_signals.hpp"
#include "outputs/output_set.hpp"

namespace tavrix::tool {

namespace {

constexpr const char* COMMAND = "replay";
constexpr std::size_t RECORD = 20;

}  // namespace

std::vector<option_info> realtime_options() {
    std::vector<option_info> options{{"realtime", nullptr,
                                      "play at the recording's own pace into the live outputs; the CSV then\n"
                                      "                             goes only to --out, flushed row by row"}};
    for (const option_info& option : output_option_info("")) {
        if (std::string(option.name) != "out") {
            options.push_back(option);
        }
    }
    return options;
}

std::string realtime_misuse(const parsed_args& args) {
    if (args.has("realtime")) {
        return "";
    }
    for (const char* name : {"opentrack", "invert", "http"}) {
        if (args.has(name)) {
            return std::string("--") + name + " goes with --realtime";
        }
    }
    return "";
}

int replay_realtime(const command_usage& usage, const parsed_args& args, library_session& session, int unit,
                    input_file& stream) {
    output_options wanted;
    std::string error;
    const std::uint8_t mode = session.units[unit].config.output_mode;
    if (!output_options_from_args(args, mode, wanted, error)) {
        return usage_error(usage, error);
    }
    output_set outputs;
    if (!outputs.open(wanted, mode, false, unit, error)) {
        std::string ignored;
        outputs.close(ignored);
        return runtime_error(COMMAND, error);
    }
    if (!outputs.page_url().empty()) {
        std::fprintf(stderr, "tavrix replay: live view at %s\n", outputs.page_url().c_str());
    }
    install_stop_signals();
    record_pacer pacer(pace_clock::now());
    auto next_tick = pace_clock::now() + std::chrono::seconds(1);
    std::uint64_t records = 0;
    std::uint64_t records_at_tick = 0;
    std::uint8_t raw[RECORD];
    while (std::fread(raw, 1, sizeof raw, stream.get()) == sizeof raw) {
        if (!sleep_unless_stopped(pacer.due(raw))) {
            break;
        }
        outputs.publish(process_record(session, unit, raw));
        ++records;
        if (pace_clock::now() >= next_tick) {
            next_tick += std::chrono::seconds(1);
            outputs.update_counts(unit, {double(records - records_at_tick), records, 0, 0});
            records_at_tick = records;
        }
    }
    if (!outputs.close(error)) {
        return runtime_error(COMMAND, error);
    }
    return EXIT_OK;
}

}  // namespace tavrix::tool
