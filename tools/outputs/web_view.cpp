// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/web_view.hpp"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#if TAVRIX_HAVE_HTTPLIB
#  include <httplib.h>

#  include "outputs/http_listener.hpp"
#else
namespace httplib {
class Server {};
}  // namespace httplib
#endif

#include "common/file_io.hpp"
#include "common/net_address.hpp"
#include "outputs/embedded_asset.hpp"
#include "outputs/page_server.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/outputs/live.html.
extern const char* const LIVE_PAGE_HTML;

namespace {

// A browser needs no more than this; the records come at 160 a second.
constexpr auto MIN_EVENT_GAP = std::chrono::milliseconds(16);
// An event stream holds a worker thread for as long as it is open: at most
// this many at once, so the page and /state always find a free one.
constexpr int MAX_EVENT_STREAMS = 4;
constexpr int WORKER_THREADS = 8;
// Nothing the page sends has a body worth more than this.
constexpr std::size_t MAX_BODY_BYTES = 1024;
// A comment line this often finds connections whose browser has gone.
constexpr auto KEEPALIVE = std::chrono::seconds(1);

}  // namespace

namespace {

// JSON has no NaN or infinity: a non-finite number is null.
std::string json_number(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string frame_json(const web_frame& f, std::uint64_t sequence) {
    char counts[256];
    std::snprintf(counts, sizeof counts, ",\"zeroed\":%s,\"records\":%llu,\"dropped\":%llu,\"skipped\":%llu",
                  f.zeroed ? "true" : "false", static_cast<unsigned long long>(f.records),
                  static_cast<unsigned long long>(f.dropped_records), static_cast<unsigned long long>(f.skipped_bytes));
    return "{\"seq\":" + std::to_string(sequence) + ",\"unit\":" + std::to_string(f.unit) +
           ",\"time_s\":" + json_number(f.time_s, 5) + ",\"azimuth\":" + json_number(f.pose.azimuth, 6) +
           ",\"elevation\":" + json_number(f.pose.elevation, 6) + ",\"roll\":" + json_number(f.pose.roll, 6) + counts +
           ",\"rate\":" + json_number(f.record_rate, 1) +
           ",\"idle_s\":" + (f.idle_s < 0 ? std::string("null") : json_number(f.idle_s, 1)) +
           ",\"hint\":" + json_string(f.hint) + "}";
}

web_view::web_view() : server_(std::make_unique<httplib::Server>()) {}

web_view::~web_view() { stop(); }

#if !TAVRIX_HAVE_HTTPLIB
bool web_view::start(const std::string&, std::string& error) {
    error = NO_PAGE_SERVER;
    return false;
}

void web_view::stop() {}
#else
bool web_view::start(const std::string& where, std::string& error) {
    std::string host;
    int port = 0;
    if (!prepare_page_server(*server_, where, MAX_BODY_BYTES, host, port, error)) {
        return false;
    }
    // three.js is built into the program, its licence notice leading it.
    three_js_ = std::string("/*\n") + THREE_MIN_JS.notice + "*/\n";
    three_js_.append(reinterpret_cast<const char*>(THREE_MIN_JS.data), THREE_MIN_JS.size);

    server_->new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
    serve_page_at_root(*server_, LIVE_PAGE_HTML);
    server_->Get("/three.min.js", [this](const httplib::Request&, httplib::Response& res) {
        if (three_js_.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(three_js_, "application/javascript");
    });
    server_->Get("/state", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex_);
        res.set_header("Cache-Control", "no-store");
        res.set_content(frame_json(frame_, sequence_), "application/json");
    });
    // A custom header makes a cross-site form unable to press the button.
    server_->Post("/zero", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("X-Tavrix-Zero") != "1") {
            res.status = 403;
            return;
        }
        zero_requested_ = true;
        res.status = 204;
    });
    server_->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        if (event_streams_.fetch_add(1) >= MAX_EVENT_STREAMS) {
            --event_streams_;
            res.status = 503;
            res.set_header("Retry-After", "2");
            res.set_content("too many live views open; close one\n", "text/plain");
            return;
        }
        auto last = std::make_shared<std::uint64_t>(0);
        // The count goes down when the stream ends, however it ends.
        auto slot = std::shared_ptr<void>(nullptr, [this](void*) { --event_streams_; });
        res.set_chunked_content_provider("text/event-stream", [this, last, slot](std::size_t, httplib::DataSink& sink) {
            std::string json;
            if (!wait_for_frame(*last, json)) {
                if (stopping_) {
                    sink.done();
                    return true;
                }
                static const char keepalive[] = ": still here\n\n";
                return sink.write(keepalive, sizeof keepalive - 1);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                *last = sequence_;
            }
            const std::string event = "data: " + json + "\n\n";
            if (!sink.write(event.data(), event.size())) {
                return false;
            }
            std::this_thread::sleep_for(MIN_EVENT_GAP);
            return true;
        });
    });

    if (!bind_page_server(*server_, where, host, port, url_, error)) {
        return false;
    }
    thread_ = start_listening(*server_);
    return true;
}

void web_view::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (server_) {
        stop_listening(*server_, thread_);
    }
}
#endif

bool web_view::wait_for_frame(std::uint64_t after, std::string& json) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, KEEPALIVE, [&] { return stopping_ || sequence_ > after; }) || stopping_) {
        return false;
    }
    json = frame_json(frame_, sequence_);
    return true;
}

void web_view::publish(const web_frame& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = frame;
        ++sequence_;
    }
    changed_.notify_all();
}

}  // namespace tavrix::tool
