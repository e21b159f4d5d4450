// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What every page the tool serves holds to, the live view and the calibration
// page alike: an address of the user's choosing (loopback unless one is
// given), requests only under this server's own names, every limit of
// page_request.hpp, a deadline for each request and each answer, a bounded
// number of connections in which the newest always gets served (the oldest
// is let go), event streams from a budget of their own, actions only with
// this run's key, and a stop that waits for no client. One thread serves
// every connection; a slow or hostile client holds up nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cli_args.hpp"

namespace tavrix::tool {

// Something a page asks of the tool: POSTed to `path` with the run's key
// and a body of at most 1 KB. `act` gets the body and returns the answer's
// status, with `reply` (JSON) as its body when not empty.
struct page_action {
    std::string path;  // "/zero", "/write", "/start"
    std::function<int(const std::string& body, std::string& reply)> act;
};

// What a page server serves. The callbacks run on the server's thread and
// must not block.
struct page_routes {
    const char* html = nullptr;          // "/"; its key marker filled in for this run
    std::string script;                  // "/three.min.js" when not empty
    std::function<std::string()> state;  // "/state", JSON
    std::vector<page_action> actions;
    // "/events" when set: fills `json` and moves `sequence` on when a newer
    // frame than `sequence` is there.
    std::function<bool(std::uint64_t& sequence, std::string& json)> next_event;
};

// "[ADDR:]PORT": ADDR defaults to 127.0.0.1, port 0 picks a free one.
bool parse_http_address(const std::string& where, std::string& host, int& port);

// Reads the --http option into `where`, left as it is when the option is not
// given; false with `error` when it is no such address.
bool read_http_option(const parsed_args& args, std::string& where, std::string& error);

// The address of the page this process began to serve last. The start page
// runs `live` and `calibrate` on a thread and links to the page each serves,
// which only they know.
std::string last_served_page();

class page_server {
public:
    page_server();
    page_server(const page_server&) = delete;
    page_server& operator=(const page_server&) = delete;
    ~page_server();

    // Binds "[ADDR:]PORT" and starts serving; false with the reason in `error`.
    bool start(const std::string& where, page_routes routes, std::string& error);
    // The page's address, e.g. http://127.0.0.1:8080/.
    const std::string& url() const { return url_; }
    // Ends every connection at once and returns when the server's thread has.
    void stop();

    struct state;

private:
    std::unique_ptr<state> state_;
    std::string url_;
};

}  // namespace tavrix::tool
