// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/calibration_page.hpp"

#if TAVRIX_HAVE_HTTPLIB
#  include <httplib.h>

#  include "outputs/http_listener.hpp"
#else
namespace httplib {
class Server {};
}  // namespace httplib
#endif

#include "outputs/page_server.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/calibrate.html.
extern const char* const CALIBRATE_PAGE_HTML;

namespace {

// Nothing the page sends has a body worth more than this.
constexpr std::size_t MAX_BODY = 1024;

}  // namespace

calibration_page::calibration_page() : server_(std::make_unique<httplib::Server>()) {}
calibration_page::~calibration_page() { stop(); }

#if !TAVRIX_HAVE_HTTPLIB
bool calibration_page::start(const std::string&, std::string& error) {
    error = NO_PAGE_SERVER;
    return false;
}
void calibration_page::stop() {}
#else
bool calibration_page::start(const std::string& where, std::string& error) {
    std::string host;
    int port = 0;
    if (!prepare_page_server(*server_, where, MAX_BODY, host, port, error)) {
        return false;
    }
    serve_page_at_root(*server_, CALIBRATE_PAGE_HTML);
    server_->Get("/state", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        res.set_header("Cache-Control", "no-store");
        res.set_content(state_, "application/json");
    });
    server_->Post("/write", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("X-Tavrix-Write") != "1") {
            res.status = 403;
            return;
        }
        write_requested_ = true;
        res.status = 202;
    });
    server_->Post("/restart", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("X-Tavrix-Write") != "1") {
            res.status = 403;
            return;
        }
        restart_requested_ = true;
        res.status = 202;
    });
    if (!bind_page_server(*server_, where, host, port, url_, error)) {
        return false;
    }
    thread_ = start_listening(*server_);
    return true;
}

void calibration_page::stop() {
    if (server_) {
        stop_listening(*server_, thread_);
    }
}
#endif

void calibration_page::publish(const std::string& state_json) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state_json;
}

}  // namespace tavrix::tool
