// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// start: the start page, for a user who has no command line at hand (a
// double-click on Windows). The page lists the serial ports, takes the
// calibration record and the outputs, and starts, recentres and stops
// tracking, which runs `live` itself on a thread of its own; calibration runs
// `calibrate` the same way. Either serves its own page, which the start page
// links to. What was chosen is kept in the settings file, and the next start
// tracks with it at once.
#include <cstdio>
#include <string>

#include "commands/commands.hpp"
#include "common/cli_args.hpp"
#include "common/command_names.hpp"
#include "input/stop_signals.hpp"
#include "outputs/page_server.hpp"
#include "platform/desktop.hpp"
#include "realtime/start_session.hpp"

namespace tavrix::tool {

namespace {

command_usage start_usage() {
    return {
        START_COMMAND,
        "[--no-browser] [--http [ADDR:]PORT]",
        "Serves the start page and opens it in the browser: choose the unit's port,\n"
        "its calibration record and the outputs (opentrack, a CSV), then start,\n"
        "recentre and stop tracking there. Tracking runs as `tavrix live` does, and\n"
        "calibration, started there too, as `tavrix calibrate` does; the page links to\n"
        "the page each serves. A relative path typed on the page is taken from the\n"
        "user's home folder.\n"
        "The choices are kept in the settings file (settings.toml in %APPDATA%\\tavrix\n"
        "on Windows, in $XDG_CONFIG_HOME/tavrix or ~/.config/tavrix elsewhere), and\n"
        "the next start tracks with them at once. A settings file that cannot be read\n"
        "is named with its line and left as it is. On Windows a double-click on\n"
        "tavrix.exe does this. Ctrl-C, or closing the window, ends it.\n"
        "Exit codes: 0 stopped, 1 runtime error (no settings folder, no port to serve on),\n"
        "2 usage error.",
        {
            {"no-browser", nullptr, "only print the page's address"},
            {"http", "[ADDR:]PORT", "where to serve the page (default 127.0.0.1 on a free port)"},
        },
        0,
        "start takes no file names",
    };
}

int start(const command_usage& usage, const parsed_args& args) {
    // The options first: a mistyped one is told before any folder is made.
    std::string error;
    std::string where = "0";
    if (!read_http_option(args, where, error)) {
        return usage_error(usage, error);
    }
    start_session session({run_live, run_calibrate});
    if (!session.open_settings(error)) {
        return runtime_error(START_COMMAND, error);
    }
    page_server server;
    if (!server.start(where, session.routes(), error)) {
        return runtime_error(START_COMMAND, error);
    }
    // Before the address is out: whoever reads it may stop us at once.
    install_stop_signals();
    session.set_own_page(server.url());
    std::fprintf(stderr, "tavrix start: the start page is at %s\n", server.url().c_str());
    if (!args.has("no-browser") && !platform::open_in_browser(server.url(), error)) {
        warning(START_COMMAND, error);
    }
    if (session.settings_complete()) {
        session.start_saved();
    }
    session.run();
    server.stop();
    return EXIT_OK;
}

}  // namespace

int run_start(int argc, char** argv) { return run_command(start_usage(), argc, argv, start); }

}  // namespace tavrix::tool
