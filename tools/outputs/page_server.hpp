// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What every page the tool serves holds to, the live view and the calibration
// page alike: an address of the user's choosing (loopback unless one is
// given), requests only under this server's own names (a page elsewhere
// cannot reach the tool through a rebound DNS name), no body larger than the
// page ever sends, read or not, and a port that is this server's alone.
#pragma once

#include <cstddef>
#include <string>

namespace httplib {
class Server;
}

namespace tavrix::tool {

// What a build without the HTTP library answers when asked for a page.
inline constexpr const char* NO_PAGE_SERVER =
    "this build of tavrix has no live page (it was built without cpp-httplib)";

// "[ADDR:]PORT": ADDR defaults to 127.0.0.1, port 0 picks a free one.
bool parse_http_address(const std::string& where, std::string& host, int& port);

// Whether a request's Host header names this server: the loopback names,
// the address it serves, or any address literal when it serves on all of
// them. Other names may be a DNS rebinding site's.
bool host_allowed(const std::string& header, const std::string& served_host);
// Why serving on (host, port) would fail, in words; empty when it would not.
std::string bind_problem(const std::string& host, int port);

// Short timeouts, the port for this server alone, and the Host and body
// checks before any route or body is read.
void guard_page_server(httplib::Server& server, const std::string& served_host, std::size_t max_body);
// Reads `where` ("[ADDR:]PORT") into host and port and guards the server for
// that host; false with the reason when the address is not one.
bool prepare_page_server(httplib::Server& server, const std::string& where, std::size_t max_body, std::string& host,
                         int& port, std::string& error);
// Serves `html` at "/", never cached: a page from an older run of the tool
// must not outlive it in the browser.
void serve_page_at_root(httplib::Server& server, const char* html);
// Binds (host, port) as `where` asked; the page's address in `url`, or the
// reason in `error`. Port 0 becomes the port chosen.
bool bind_page_server(httplib::Server& server, const std::string& where, const std::string& host, int& port,
                      std::string& url, std::string& error);

}  // namespace tavrix::tool
