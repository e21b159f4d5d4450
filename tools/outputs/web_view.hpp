// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live page over HTTP: the page itself, three.js (built into the
// program), a stream of server-sent events with the latest pose and
// counts, and "zero here". The server runs on its own thread; publishing
// only swaps the latest frame under a lock, so a slow or vanished browser
// misses frames and never holds up the records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "outputs/page_server.hpp"
#include "outputs/result_pose.hpp"

namespace tavrix::tool {

struct web_frame {
    int unit = 0;
    double time_s = 0;
    pose_degrees pose;  // as the outputs send it (after "zero here")
    bool zeroed = false;
    double record_rate = 0;  // records a second over the last second
    std::uint64_t records = 0;
    std::uint64_t dropped_records = 0;
    std::uint64_t skipped_bytes = 0;
    double idle_s = -1;  // seconds since the last record arrived; -1 before the first
    std::string hint;    // what the status line advises, or empty
};

std::string frame_json(const web_frame& frame, std::uint64_t sequence);

class web_view {
public:
    web_view();
    web_view(const web_view&) = delete;
    web_view& operator=(const web_view&) = delete;
    ~web_view();

    // "[ADDR:]PORT" (ADDR defaults to 127.0.0.1; port 0 picks a free one).
    // Binds and starts serving; false with `error` when it cannot bind.
    bool start(const std::string& where, std::string& error);
    // The address the page is served on, e.g. http://127.0.0.1:8080/.
    const std::string& url() const { return server_.url(); }

    void publish(const web_frame& frame);
    // True once after the page asked for "zero here".
    bool take_zero_request() { return zero_requested_.exchange(false); }
    void stop();

private:
    bool next_event(std::uint64_t& sequence, std::string& json);

    page_server server_;
    std::mutex mutex_;
    web_frame frame_;
    std::uint64_t sequence_ = 0;
    std::atomic<bool> zero_requested_{false};
};

}  // namespace tavrix::tool
