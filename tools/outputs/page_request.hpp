// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What a request to a page of the tool must be before anything is done for
// it: every limit is checked on the request's head, before its body (if it
// may have one) is read, and a request refused is answered and its
// connection closed without another byte read from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix::tool {

// The request line, and each header line, at most this long.
inline constexpr std::size_t MAX_REQUEST_LINE_BYTES = 8 * 1024;
// Every header together.
inline constexpr std::size_t MAX_REQUEST_HEAD_BYTES = 64 * 1024;
// Only an action may have a body (the pages send none), and no larger.
inline constexpr std::size_t MAX_REQUEST_BODY_BYTES = 1024;

// What the server knows of itself when it judges a request.
struct page_guard {
    std::string served_host;                // the address served: "127.0.0.1", "0.0.0.0", "::1", ...
    std::string key;                        // made fresh for each run; only the page as served holds it
    std::vector<std::string> action_paths;  // "/zero", "/write", "/start", ...
    bool has_script = false;                // "/three.min.js"
    bool has_events = false;                // "/events"
};

enum class page_route { page, script, state, action, events, refused };

struct page_verdict {
    page_route route = page_route::refused;
    int status = 400;        // the answer to a refused request; 0: close without one
    const char* why = "";    // the answer's text
    std::size_t action = 0;  // which of the guard's action paths, for page_route::action
};

// Whether a request's Host header names this server: the loopback names,
// the address it serves, or any address literal when it serves on all of
// them. Other names may be a DNS rebinding site's.
bool host_allowed(std::string_view header, const std::string& served_host);

// Reads one request head from `bytes` with the server's own limits and
// judges it as the server does (the fuzz target's way in).
page_verdict judge_request_bytes(std::string_view bytes, const page_guard& guard);

}  // namespace tavrix::tool
