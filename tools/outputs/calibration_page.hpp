// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live calibration page over HTTP: the page, its state as JSON (polled,
// so no connection is held open) and the button that asks for the new
// record. The server's own rules (page_server.hpp) keep other pages and
// hostile clients from pressing the button or holding up the page.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "outputs/page_server.hpp"

namespace tavrix::tool {

class calibration_page {
public:
    calibration_page();
    calibration_page(const calibration_page&) = delete;
    calibration_page& operator=(const calibration_page&) = delete;
    ~calibration_page();

    // "[ADDR:]PORT" (ADDR defaults to 127.0.0.1; port 0 picks a free one).
    bool start(const std::string& where, std::string& error);
    const std::string& url() const { return server_.url(); }

    void publish(const std::string& state_json);
    // True once after the page asked for the record to be written.
    bool take_write_request() { return write_requested_.exchange(false); }
    void stop();

private:
    page_server server_;
    std::mutex mutex_;
    std::string state_ = "{}";
    std::atomic<bool> write_requested_{false};
};

}  // namespace tavrix::tool
