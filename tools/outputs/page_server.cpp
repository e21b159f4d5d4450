// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/page_server.hpp"

#include <cctype>

#if TAVRIX_HAVE_HTTPLIB
#  include <httplib.h>
#endif

#include "common/net_address.hpp"
#include "platform/sockets.hpp"

namespace tavrix::tool {

bool parse_http_address(const std::string& where, std::string& host, int& port) {
    host = "127.0.0.1";
    port = 0;
    const bool has_host = where.find(':') != std::string::npos;
    return has_host ? split_host_port(where, 0, true, host, port)
                    : split_host_port("127.0.0.1:" + where, 0, true, host, port);
}

namespace {

// The host of a Host header: "name:port", "[v6]:port" or a bare name.
std::string host_of(const std::string& header) {
    if (!header.empty() && header[0] == '[') {
        const std::size_t close = header.find(']');
        return close == std::string::npos ? header : header.substr(1, close - 1);
    }
    const std::size_t colon = header.find(':');
    return colon == std::string::npos ? header : header.substr(0, colon);
}

bool is_wildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

}  // namespace

bool host_allowed(const std::string& header, const std::string& served_host) {
    std::string host = host_of(header);
    for (char& c : host) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (host == "localhost" || host == "localhost." || host == "127.0.0.1" || host == "::1") {
        return true;
    }
    // A name other than the loopback's could be any site's, pointed here by
    // its DNS: only the address itself is this server's for sure.
    if (!platform::is_ip_literal(host)) {
        return host == served_host;
    }
    return host == served_host || is_wildcard(served_host);
}

std::string bind_problem(const std::string& host, int port) { return platform::bind_problem(host, port); }

#if TAVRIX_HAVE_HTTPLIB
void guard_page_server(httplib::Server& server, const std::string& served_host, std::size_t max_body) {
    // A browser that stops reading holds its own connection's thread for at
    // most this long, and an idle one keeps none; stopping waits for neither.
    server.set_write_timeout(1, 0);
    server.set_keep_alive_timeout(1);
    // SO_REUSEADDR only: with the library's default SO_REUSEPORT a second
    // server would bind the same port and take requests meant for this one.
    server.set_socket_options([](socket_t sock) { platform::keep_port_exclusive(platform::socket_handle(sock)); });
    server.set_payload_max_length(max_body);
    // Before any body is read: a request under another host name (a DNS
    // rebinding page) or with a body larger than the page ever sends is
    // answered at once and the connection closed.
    server.set_pre_routing_handler([served_host, max_body](const httplib::Request& req, httplib::Response& res) {
        if (!host_allowed(req.get_header_value("Host"), served_host)) {
            res.status = 403;
            res.set_header("Connection", "close");
            res.set_content("this page answers to its own address and the loopback names only\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string length = req.get_header_value("Content-Length");
        const bool small = length.size() <= 6 && length.find_first_not_of("0123456789") == std::string::npos &&
                           (length.empty() || std::stoul(length) <= max_body);
        if (!req.get_header_value("Transfer-Encoding").empty() || !small) {
            res.status = 413;
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

bool prepare_page_server(httplib::Server& server, const std::string& where, std::size_t max_body, std::string& host,
                         int& port, std::string& error) {
    if (!parse_http_address(where, host, port)) {
        error = "--http takes [ADDR:]PORT, not '" + where + "'";
        return false;
    }
    guard_page_server(server, host, max_body);
    return true;
}

void serve_page_at_root(httplib::Server& server, const char* html) {
    server.Get("/", [html](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(html, "text/html; charset=utf-8");
    });
}

bool bind_page_server(httplib::Server& server, const std::string& where, const std::string& host, int& port,
                      std::string& url, std::string& error) {
    if (const std::string why = bind_problem(host, port); !why.empty()) {
        error = "cannot serve the page on " + where + ": " + why;
        return false;
    }
    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port < 0) {
            error = "cannot serve the page on " + host + ": no free port";
            return false;
        }
    } else if (!server.bind_to_port(host, port)) {
        error = "cannot serve the page on " + where + ": the port is taken";
        return false;
    }
    const bool v6 = host.find(':') != std::string::npos;
    url = "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
    return true;
}
#endif

}  // namespace tavrix::tool
