// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The live page over HTTP: the page itself, three.js (built into the
// program), a stream of server-sent events with the latest pose and
// counts, "zero here" and its undo. The server runs on its own thread; publishing
// only swaps the latest frame under a lock, so a slow or vanished browser
// misses frames and never holds up the records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "outputs/opentrack_output.hpp"
#include "outputs/page_server.hpp"
#include "outputs/result_pose.hpp"
#include "outputs/source_state.hpp"

namespace tavrix::tool {

// Whether opentrack gets the poses, and the angles it got last: the page
// shows those, in opentrack's signs, so that what a user reads is what the
// game turns by.
struct opentrack_delivery {
    bool on = false;          // --opentrack given
    std::string to;           // HOST:PORT
    std::string state;        // "sending", "waiting" (no records), "failing", "no pose yet"
    std::string detail;       // e.g. "nothing listens on 127.0.0.1:4242"
    std::uint64_t sent = 0;   // datagrams sent
    opentrack_angles angles;  // the pose as opentrack gets it
};

struct web_frame {
    int unit = 0;
    double time_s = 0;
    pose_degrees pose;  // as the outputs send it (after "zero here")
    bool zeroed = false;
    double record_rate = 0;  // records a second over the last second
    std::uint64_t records = 0;
    std::uint64_t dropped_records = 0;
    std::uint64_t skipped_bytes = 0;
    double idle_s = -1;   // seconds since the last record arrived; -1 before the first
    std::string hint;     // what the status line advises, or empty
    source_state source;  // the line the unit's bytes come on
    opentrack_delivery opentrack;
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
    // True once after the page asked to undo "zero here".
    bool take_unzero_request() { return unzero_requested_.exchange(false); }
    void stop();

private:
    bool next_event(std::uint64_t& sequence, std::string& json);

    page_server server_;
    std::mutex mutex_;
    web_frame frame_;
    std::uint64_t sequence_ = 0;
    std::atomic<bool> zero_requested_{false};
    std::atomic<bool> unzero_requested_{false};
};

}  // namespace tavrix::tool
