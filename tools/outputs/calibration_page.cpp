// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/calibration_page.hpp"

#if TAVRIX_HAVE_HTTPLIB
#  include <httplib.h>
#else
namespace httplib {
class Server {};
}  // namespace httplib
#endif

#include "common/net_address.hpp"
#include "outputs/http_listener.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/calibrate.html.
extern const char* const CALIBRATE_PAGE_HTML;

namespace {

// Nothing the page sends has a body worth more than this.
constexpr std::size_t MAX_BODY = 1024;

}  // namespace

calibration_page::calibration_page() : server_(std::make_unique<httplib::Server>()) {}
calibration_page::~calibration_page() { stop(); }

bool calibration_page::host_allowed(const std::string& host) const {
    for (const std::string& allowed : hosts_) {
        if (host == allowed) {
            return true;
        }
    }
    return false;
}

#if !TAVRIX_HAVE_HTTPLIB
bool calibration_page::start(const std::string&, std::string& error) {
    error = "this build of tavrix has no live page (it was built without cpp-httplib)";
    return false;
}
void calibration_page::stop() {}
#else
bool calibration_page::start(const std::string& where, std::string& error) {
    std::string host = "127.0.0.1";
    int port = 0;
    const bool has_host = where.find(':') != std::string::npos;
    if (has_host ? !split_host_port(where, 0, true, host, port)
                 : !split_host_port("127.0.0.1:" + where, 0, true, host, port)) {
        error = "--http takes [ADDR:]PORT, not '" + where + "'";
        return false;
    }
    server_->set_write_timeout(1, 0);
    server_->set_keep_alive_timeout(1);
    server_->set_payload_max_length(MAX_BODY);
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!host_allowed(req.get_header_value("Host"))) {
            res.status = 403;
            res.set_content("this page answers only to the address tavrix printed\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(CALIBRATE_PAGE_HTML, "text/html; charset=utf-8");
    });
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
    if (port == 0) {
        port = server_->bind_to_any_port(host);
        if (port < 0) {
            error = "cannot serve the page on " + host + ": no free port";
            return false;
        }
    } else if (!server_->bind_to_port(host, port)) {
        error = "cannot serve the page on " + where + ": the address is taken or not this machine's";
        return false;
    }
    const bool v6 = host.find(':') != std::string::npos;
    const std::string port_text = ":" + std::to_string(port);
    const std::string named = (v6 ? "[" + host + "]" : host) + port_text;
    hosts_ = {named};
    if (host == "127.0.0.1" || host == "::1") {
        hosts_.push_back("localhost" + port_text);
        hosts_.push_back("127.0.0.1" + port_text);
        hosts_.push_back("[::1]" + port_text);
    }
    url_ = "http://" + named + "/";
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
