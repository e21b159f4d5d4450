// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live calibration page over HTTP: the page, its state as JSON (polled,
// so no connection is held open) and the button that asks for the new
// record. Loopback by default; requests that name another host are refused
// (a page elsewhere cannot reach the tool through a rebound name), and the
// button needs a custom header no cross-site form can send.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tavrix::tool {

class calibration_page {
public:
    calibration_page();
    calibration_page(const calibration_page&) = delete;
    calibration_page& operator=(const calibration_page&) = delete;
    ~calibration_page();

    // "[ADDR:]PORT" (ADDR defaults to 127.0.0.1; port 0 picks a free one).
    bool start(const std::string& where, std::string& error);
    const std::string& url() const { return url_; }

    void publish(const std::string& state_json);
    // True once after the page asked for the record to be written.
    bool take_write_request() { return write_requested_.exchange(false); }
    // True once after the page asked to throw the readings away and start again.
    bool take_restart_request() { return restart_requested_.exchange(false); }
    void stop();

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string url_;
    std::mutex mutex_;
    std::string state_ = "{}";
    std::atomic<bool> write_requested_{false};
    std::atomic<bool> restart_requested_{false};
};

}  // namespace tavrix::tool
