// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/calibration_page.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/calibrate.html.
extern const char* const CALIBRATE_PAGE_HTML;

calibration_page::calibration_page() = default;
// Stops the server first, since every route it was given captures this.
calibration_page::~calibration_page() { stop(); }

bool calibration_page::start(const std::string& where, std::string& error) {
    page_routes routes;
    routes.html = CALIBRATE_PAGE_HTML;
    // The state is copied under the mutex, so a publish at the same moment cannot change it
    // halfway through the copy.
    routes.state = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    };
    // Each button only sets a flag and answers 202 Accepted; the command takes the flag later, and
    // take_write_request clears it.
    routes.actions.push_back({"/write", [this](const std::string&, std::string&) {
                                  write_requested_ = true;
                                  return 202;
                              }});
    routes.actions.push_back({"/restart", [this](const std::string&, std::string&) {
                                  restart_requested_ = true;
                                  return 202;
                              }});
    return server_.start(where, std::move(routes), error);
}

void calibration_page::stop() { server_.stop(); }

// Replaces the whole state; until the first publish, the page gets "{}".
void calibration_page::publish(const std::string& state_json) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state_json;
}

}  // namespace tavrix::tool
