// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "realtime/live_road.hpp"

#include <cstdio>

#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "common/file_io.hpp"
#include "input/stop_signals.hpp"

namespace tavrix::tool {

// If opening fails, whatever opened is closed, the error is printed through runtime_error (its
// code is dropped) and false is returned.
bool start_outputs(const char* command, const output_options& wanted, std::uint8_t output_mode, bool several_units,
                   int first_unit, output_set& outputs) {
    std::string error;
    if (!outputs.open(wanted, output_mode, several_units, first_unit, error)) {
        std::string ignored;
        outputs.close(ignored);
        runtime_error(command, error);
        return false;
    }
    // Before the address is out: whoever reads it may stop us at once.
    install_stop_signals();
    if (!outputs.page_url().empty()) {
        std::fprintf(stderr, "tavrix %s: live view at %s\n", command, outputs.page_url().c_str());
    }
    return true;
}

// settings is taken by value so that the raw file can be set on it.
int run_live_road(live_settings settings, library_session& session, const output_options& wanted,
                  std::uint8_t output_mode, const std::string& raw_path) {
    std::string error;
    output_set outputs;
    // first_unit comes from sources[0], so at least one source is required. several_units is true
    // for two or more.
    if (!start_outputs(LIVE_COMMAND, wanted, output_mode, settings.sources.size() > 1, settings.sources[0].unit,
                       outputs)) {
        return EXIT_FAILURE_RUNTIME;
    }
    output_file raw;
    if (!raw_path.empty()) {
        if (!raw.open(raw_path, error)) {
            std::string ignored;
            outputs.close(ignored);
            return runtime_error(LIVE_COMMAND, error);
        }
        settings.raw = raw.get();
    }
    const int code = run_live_loop(settings, session, outputs);
    // Like the CSV, an existing file is replaced only by records.
    const bool raw_empty = !raw_path.empty() && std::ftell(raw.get()) == 0;
    if (raw_empty) {
        warning(LIVE_COMMAND, "no record came; " + output_name(raw_path) + " is not written");
    }
    // No raw path, or an empty capture, counts as written without calling close; only a real
    // capture is closed.
    const bool raw_written = raw_path.empty() || raw_empty || raw.close(error);
    if (!raw_written) {
        std::string ignored;
        outputs.close(ignored);
        return runtime_error(LIVE_COMMAND, error);
    }
    // The loop's code is returned only when every close succeeds. Otherwise a close error turns it
    // into 1.
    if (!outputs.close(error)) {
        return runtime_error(LIVE_COMMAND, error);
    }
    return code;
}

}  // namespace tavrix::tool
