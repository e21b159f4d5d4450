// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "outputs/page_server.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>

#if TAVRIX_HAVE_HTTPLIB
#  include <httplib.h>
#endif

#include "common/net_address.hpp"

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

bool is_ip_literal(const std::string& host) {
    in6_addr any{};
    return inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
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
    if (!is_ip_literal(host)) {
        return host == served_host;
    }
    return host == served_host || is_wildcard(served_host);
}

// Why binding (host, port) would fail, in words; empty when it would not.
std::string bind_problem(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); lookup != 0) {
        return "cannot resolve '" + host + "': " + gai_strerror(lookup);
    }
    std::string problem;
    const int sock = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (sock >= 0) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(sock, found->ai_addr, found->ai_addrlen) != 0) {
            const int error = errno;
            if (error == EADDRNOTAVAIL) {
                problem = "'" + host + "' is not an address of this machine";
            } else if (error == EADDRINUSE) {
                problem = "port " + std::to_string(port) + " is taken (another tavrix live?)";
            } else if (error == EACCES) {
                problem = "no permission to use port " + std::to_string(port) + " (ports below 1024 need root)";
            } else {
                problem = std::strerror(error);
            }
        }
        close(sock);
    }
    freeaddrinfo(found);
    return problem;
}

#if TAVRIX_HAVE_HTTPLIB
void guard_page_server(httplib::Server& server, const std::string& served_host, std::size_t max_body) {
    // A browser that stops reading holds its own connection's thread for at
    // most this long, and an idle one keeps none; stopping waits for neither.
    server.set_write_timeout(1, 0);
    server.set_keep_alive_timeout(1);
    // SO_REUSEADDR only: with the library's default SO_REUSEPORT a second
    // server would bind the same port and take requests meant for this one.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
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
