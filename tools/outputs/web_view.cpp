// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/web_view.hpp"

#include <cmath>
#include <cstdio>

#include "common/json_text.hpp"
#include "outputs/embedded_asset.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/live.html.
extern const char* const LIVE_PAGE_HTML;

namespace {

// When delivery is off this yields the JSON literal null rather than an object, so the page can
// tell "no opentrack" from an empty state; otherwise every text field goes through json_string and
// each angle is given to 6 decimals.
std::string opentrack_json(const opentrack_delivery& o) {
    if (!o.on) {
        return "null";
    }
    return "{\"to\":" + json_string(o.to) + ",\"state\":" + json_string(o.state) +
           ",\"detail\":" + json_string(o.detail) + ",\"sent\":" + std::to_string(o.sent) +
           ",\"yaw\":" + json_number(o.angles.yaw, 6) + ",\"pitch\":" + json_number(o.angles.pitch, 6) +
           ",\"roll\":" + json_number(o.angles.roll, 6) + "}";
}

}  // namespace

std::string frame_json(const web_frame& f, std::uint64_t sequence) {
    char counts[256];
    // The flag and the three counters are printed with %llu after casting to unsigned long long,
    // so the format matches on every platform; the buffer of 256 is far beyond what four such
    // fields can take.
    std::snprintf(counts, sizeof counts, ",\"zeroed\":%s,\"records\":%llu,\"dropped\":%llu,\"skipped\":%llu",
                  f.zeroed ? "true" : "false", static_cast<unsigned long long>(f.records),
                  static_cast<unsigned long long>(f.dropped_records), static_cast<unsigned long long>(f.skipped_bytes));
    // An idle_s below zero (it starts at -1, before any record) becomes null, so the page does not
    // show a negative wait.
    return "{\"seq\":" + std::to_string(sequence) + ",\"unit\":" + std::to_string(f.unit) +
           ",\"time_s\":" + json_number(f.time_s, 5) + ",\"azimuth\":" + json_number(f.pose.azimuth, 6) +
           ",\"elevation\":" + json_number(f.pose.elevation, 6) + ",\"roll\":" + json_number(f.pose.roll, 6) + counts +
           ",\"rate\":" + json_number(f.record_rate, 1) +
           ",\"idle_s\":" + (f.idle_s < 0 ? std::string("null") : json_number(f.idle_s, 1)) +
           ",\"hint\":" + json_string(f.hint) + ",\"source\":" + source_state_json(f.source) +
           ",\"opentrack\":" + opentrack_json(f.opentrack) + "}";
}

web_view::web_view() = default;

// The routes capture this, so serving is stopped here, in the body, before the members they read
// are destroyed.
web_view::~web_view() { stop(); }

bool web_view::start(const std::string& where, std::string& error) {
    page_routes routes;
    routes.html = LIVE_PAGE_HTML;
    // three.js is built into the program, its licence notice leading it.
    routes.script = std::string("/*\n") + THREE_MIN_JS.notice + "*/\n";
    routes.script.append(reinterpret_cast<const char*>(THREE_MIN_JS.data), THREE_MIN_JS.size);
    // The state route and next_event both run on the server's thread, so they read frame_ and
    // sequence_ under the same mutex that publish takes.
    routes.state = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return frame_json(frame_, sequence_);
    };
    // The page's request only raises an atomic flag, which take_zero_request() clears once read;
    // 204 answers with no body.
    routes.actions.push_back({"/zero", [this](const std::string&, std::string&) {
                                  zero_requested_ = true;
                                  return 204;
                              }});
    routes.actions.push_back({"/unzero", [this](const std::string&, std::string&) {
                                  unzero_requested_ = true;
                                  return 204;
                              }});
    routes.next_event = [this](std::uint64_t& sequence, std::string& json) { return next_event(sequence, json); };
    return server_.start(where, std::move(routes), error);
}

void web_view::stop() { server_.stop(); }

// Gives a frame only when one newer than the caller's is there. With a caller at 5 and sequence_
// at 5, this returns false; after three publishes sequence_ is 8, so the caller gets frame 8 and
// its sequence jumps to 8, and frames 6 and 7 are never sent.
bool web_view::next_event(std::uint64_t& sequence, std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sequence_ <= sequence) {
        return false;
    }
    sequence = sequence_;
    json = frame_json(frame_, sequence_);
    return true;
}

// This only copies the frame and bumps the count under the lock, so no browser can hold up the
// caller.
void web_view::publish(const web_frame& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = frame;
        ++sequence_;
    }
}

}  // namespace tavrix::tool
