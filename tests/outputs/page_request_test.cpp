// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What the page server makes of a request's head, from its raw bytes: the
// route, or the refusal a browser elsewhere, a rebinding name or a client
// past a limit gets.
#include "outputs/page_request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavrix::tool {
namespace {

// The key is 32 hex digits; an action must send exactly this in X-Tavrix-Key.
const std::string KEY = "00112233445566778899aabbccddeeff";

// The guard serves HOST, takes /zero as its only action path and has both the script and the event
// stream on.
page_guard guard_for(const std::string& host) {
    page_guard guard;
    guard.served_host = host;
    guard.key = KEY;
    guard.action_paths = {"/zero"};
    guard.has_script = true;
    guard.has_events = true;
    return guard;
}

// Builds a POST to /zero with an empty body. EXTRA's headers, each ending in CRLF, go between Host
// and Content-Length.
std::string post(const std::string& host, const std::string& extra) {
    return "POST /zero HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

TEST(PageRequest, RoutesAndRefusals) {
    const std::string key = "X-Tavrix-Key: " + KEY + "\r\n";
    const std::string local = "127.0.0.1:8080";
    struct row {
        const char* what;
        std::string served;
        std::string request;
        page_route route;
        int status;
    };
    // Hosts pass as addresses or localhost, with or without a port, and a LAN address passes only
    // when served on all addresses. Any name fails, as do a missing Host and two Host lines. An
    // action needs the exact key, an Origin (if one is sent) equal to the served origin with its
    // port, and no same-site fetch. The statuses run: 404 for a GET on an action path, 413 for a
    // body over 1024 bytes or any GET body, 501 for chunking, 405 for other methods, 414 and 431
    // for a 9000-byte target or header, 431 past 64 KB of head and 400 for bytes that are not
    // HTTP. A head not yet ended by a blank line is refused with status 0, meaning more bytes are
    // awaited.
    const row rows[] = {
        {"the page", "127.0.0.1", "GET / HTTP/1.1\r\nHost: " + local + "\r\n\r\n", page_route::page, 200},
        {"state, with a query", "127.0.0.1", "GET /state?x=1 HTTP/1.1\r\nHost: localhost:8080\r\n\r\n",
         page_route::state, 200},
        {"events over v6", "::1", "GET /events HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", page_route::events, 200},
        {"a LAN address served on all", "0.0.0.0", "GET / HTTP/1.1\r\nHost: 192.168.1.20:8080\r\n\r\n",
         page_route::page, 200},
        {"a rebinding name", "127.0.0.1", "GET / HTTP/1.1\r\nHost: evil.example:8080\r\n\r\n", page_route::refused,
         403},
        {"a name even when served on all", "0.0.0.0", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n",
         page_route::refused, 403},
        {"no Host", "127.0.0.1", "GET / HTTP/1.0\r\n\r\n", page_route::refused, 403},
        {"two Hosts", "127.0.0.1", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n",
         page_route::refused, 403},
        {"the action with the key", "127.0.0.1", post(local, key), page_route::action, 200},
        {"the action from the page", "127.0.0.1",
         post(local, key + "Origin: http://127.0.0.1:8080\r\nSec-Fetch-Site: same-origin\r\n"), page_route::action,
         200},
        {"the action without the key", "127.0.0.1", post(local, ""), page_route::refused, 403},
        {"the action with a wrong key", "127.0.0.1", post(local, "X-Tavrix-Key: " + std::string(32, '0') + "\r\n"),
         page_route::refused, 403},
        {"the action from another origin", "127.0.0.1", post(local, key + "Origin: http://127.0.0.1:9999\r\n"),
         page_route::refused, 403},
        {"the action from a null origin", "127.0.0.1", post(local, key + "Origin: null\r\n"), page_route::refused, 403},
        {"the action from the same site", "127.0.0.1", post(local, key + "Sec-Fetch-Site: same-site\r\n"),
         page_route::refused, 403},
        {"the action as GET", "127.0.0.1", "GET /zero HTTP/1.1\r\nHost: 127.0.0.1\r\n" + key + "\r\n",
         page_route::refused, 404},
        {"a body over 1 KB", "127.0.0.1",
         "POST /zero HTTP/1.1\r\nHost: 127.0.0.1\r\n" + key + "Content-Length: 1025\r\n\r\n", page_route::refused, 413},
        {"a GET with a body", "127.0.0.1", "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nabcd",
         page_route::refused, 413},
        {"a chunked body", "127.0.0.1",
         "POST /zero HTTP/1.1\r\nHost: 127.0.0.1\r\n" + key + "Transfer-Encoding: chunked\r\n\r\n", page_route::refused,
         501},
        {"another method", "127.0.0.1", "DELETE / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", page_route::refused, 405},
        {"a long target", "127.0.0.1", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
         page_route::refused, 414},
        {"a long header", "127.0.0.1",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n", page_route::refused,
         431},
        {"a head over 64 KB", "127.0.0.1", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(70000, 'a'),
         page_route::refused, 431},
        {"not HTTP", "127.0.0.1", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", page_route::refused, 400},
        {"not yet whole", "127.0.0.1", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", page_route::refused, 0},
    };
    // Each request is judged from its raw bytes against a fresh guard for its served host.
    for (const row& r : rows) {
        const page_verdict verdict = judge_request_bytes(r.request, guard_for(r.served));
        EXPECT_EQ(verdict.route, r.route) << r.what;
        // The status is compared only for refusals; the served routes' rows carry 200 without it
        // being checked.
        if (r.route == page_route::refused) {
            EXPECT_EQ(verdict.status, r.status) << r.what;
        }
    }
}

}  // namespace
}  // namespace tavrix::tool
