// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// start's road: the start page's session. It keeps what the page chose (in
// the settings file, and the recent records), takes the page's requests
// from the server's thread into a queue, and on the main thread starts,
// recentres and stops tracking, which runs `live` on a thread of its own;
// calibration runs `calibrate` the same way.
#pragma once

#include <memory>
#include <string>

#include "outputs/page_server.hpp"

namespace tavrix::tool {

// A command's entry, given its arguments as on a command line (without the
// command's name).
using command_entry = int (*)(int argc, char** argv);

// What the session runs: `live` for tracking, `calibrate` for calibration.
struct start_entries {
    command_entry tracking;
    command_entry calibrating;
};

class start_session {
public:
    explicit start_session(start_entries entries);
    ~start_session();
    start_session(const start_session&) = delete;
    start_session& operator=(const start_session&) = delete;

    // Reads the settings and the recent records from the settings folder; a
    // settings file that cannot be read is reported and left as it is. False
    // with `error` when there is no settings folder.
    bool open_settings(std::string& error);
    // True when the saved settings can track at once.
    bool settings_complete() const;
    // The start page's own address, which is not a run's page.
    void set_own_page(const std::string& url);
    // The page and its actions, for the page server.
    page_routes routes();
    // Queues tracking with the saved settings.
    void start_saved();
    // Serves the page's requests until a stop comes from outside, which ends
    // a run too.
    void run();

private:
    class state;
    std::unique_ptr<state> state_;
};

}  // namespace tavrix::tool
