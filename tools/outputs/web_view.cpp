#include "outputs/web_view.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

#if TAVRIX_HAVE_HTTPLIB
#  include <httplib.h>
#else
namespace httplib {
class Server {};
}  // namespace httplib
#endif

#include "common/file_io.hpp"
#include "common/net_address.hpp"
#include "outputs/embedded_asset.hpp"

namespace tavrix::tool {

// The page, built into the program from tools/web/live.html.
extern const char* const LIVE_PAGE_HTML;

namespace {

// A browser needs no more than this; the records come at 160 a second.
constexpr auto MIN_EVENT_GAP = std::chrono::milliseconds(16);
// A comment line this often finds connections whose browser has gone.
constexpr auto KEEPALIVE = std::chrono::seconds(1);

}  // namespace

std::string frame_json(const web_frame& f, std::uint64_t sequence) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"seq\":%llu,\"unit\":%d,\"time_s\":%.5f,\"azimuth\":%.6f,\"elevation\":%.6f,\"roll\":%.6f,"
                  "\"zeroed\":%s,\"rate\":%.1f,\"records\":%llu,\"dropped\":%llu,\"skipped\":%llu}",
                  static_cast<unsigned long long>(sequence), f.unit, f.time_s, f.pose.azimuth, f.pose.elevation,
                  f.pose.roll, f.zeroed ? "true" : "false", f.record_rate, static_cast<unsigned long long>(f.records),
                  static_cast<unsigned long long>(f.dropped_records), static_cast<unsigned long long>(f.skipped_bytes));
    return text;
}

web_view::web_view() : server_(std::make_unique<httplib::Server>()) {}

web_view::~web_view() { stop(); }

#if !TAVRIX_HAVE_HTTPLIB
bool web_view::start(const std::string&, std::string& error) {
    error = "this build of tavrix has no live page (it was built without cpp-httplib)";
    return false;
}

void web_view::stop() {}
#else
bool web_view::start(const std::string& where, std::string& error) {
    std::string host = "127.0.0.1";
    int port = 0;
    const bool has_host = where.find(':') != std::string::npos;
    if (has_host ? !split_host_port(where, 0, true, host, port)
                 : !split_host_port("127.0.0.1:" + where, 0, true, host, port)) {
        error = "--http takes [ADDR:]PORT, not '" + where + "'";
        return false;
    }
    // three.js is built into the program, its licence notice leading it.
    three_js_ = std::string("/*\n") + THREE_MIN_JS.notice + "*/\n";
    three_js_.append(reinterpret_cast<const char*>(THREE_MIN_JS.data), THREE_MIN_JS.size);

    // A browser that stops reading holds its own connection's thread for at
    // most this long, and an idle one keeps none; stopping waits for neither.
    server_->set_write_timeout(1, 0);
    server_->set_keep_alive_timeout(1);
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(LIVE_PAGE_HTML, "text/html; charset=utf-8");
    });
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
        auto last = std::make_shared<std::uint64_t>(0);
        res.set_chunked_content_provider("text/event-stream", [this, last](std::size_t, httplib::DataSink& sink) {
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
    url_ = "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void web_view::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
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
