// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The ways the tools use a socket, the same on every system; what differs
// lives in posix/sockets.cpp and windows/sockets.cpp.
#include <cerrno>
#include <cstring>

#include "platform/socket_system.hpp"

namespace tavrix::platform {

namespace {

struct address_list {
    addrinfo* first = nullptr;
    ~address_list() {
        if (first != nullptr) {
            freeaddrinfo(first);
        }
    }
};

// Starts the socket library before getaddrinfo, which Windows needs, then asks for addresses of
// any family for the given socket type. The port goes in as decimal text, so 8080 becomes "8080".
// Passive requests add AI_PASSIVE, so an empty host yields wildcard addresses to bind to. A
// failure leaves found.first null and names the host as it was given.
bool resolve(const std::string& host, int port, int type, bool passive, address_list& found, std::string& error) {
    if (!start_sockets(error)) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    const std::string port_text = std::to_string(port);
    // An empty host is passed as null, which getaddrinfo reads as "no host" rather than as a name.
    const int code = getaddrinfo(host.empty() ? nullptr : host.c_str(), port_text.c_str(), &hints, &found.first);
    if (code != 0) {
        error = "cannot resolve '" + host + "': " + detail::resolve_error_text(code);
        return false;
    }
    return true;
}

// A host holding a colon is an IPv6 literal and is bracketed so the port stays readable: ("::1",
// 80) gives "[::1]:80", and ("localhost", 80) gives "localhost:80".
std::string where(const std::string& host, int port) {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

// send may move fewer bytes than asked, so each pass advances past what went. A 20-byte record
// sent as 12 and then 8 takes two passes. A result of 0 or -1 ends the loop with false.
bool send_all(socket_handle socket, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long n = send_bytes(socket, bytes, size);
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

void shutdown_sending(socket_handle socket) {
#ifdef _WIN32
    shutdown(detail::native(socket), SD_SEND);
#else
    shutdown(detail::native(socket), SHUT_WR);
#endif
}

// The option value is passed as const char* because the Windows signature takes one. The result is
// not checked: a failure only leaves small writes delayed.
void set_no_delay(socket_handle socket) {
    const int yes = 1;
    setsockopt(detail::native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
}

// Tries each resolved address in turn, so a name with both IPv6 and IPv4 addresses can fall back
// to the second. Each socket is made non-blocking so the connect can be bounded by timeout_ms,
// then set blocking again before it is returned. The error is preset so it still says something
// when no socket can be created for any address.
socket_handle connect_tcp(const std::string& host, int port, int timeout_ms, std::string& error) {
    address_list found;
    if (!resolve(host, port, SOCK_STREAM, false, found, error)) {
        return no_socket;
    }
    error = "cannot connect to " + where(host, port);
    for (addrinfo* a = found.first; a != nullptr; a = a->ai_next) {
        const socket_handle s = detail::new_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == no_socket) {
            continue;
        }
        int code = 0;
        set_non_blocking(s, true);
        if (connect(detail::native(s), a->ai_addr, socklen_t(a->ai_addrlen)) != 0) {
            code = last_socket_error();
            if (detail::connect_in_progress(code)) {
                const int ready = wait_socket(s, true, timeout_ms);
                // Here 0 means connected so far and -1 marks the timeout, which gets its own
                // message below. Any other value is the wait's own failure code.
                code = ready == 1 ? 0 : (ready == 0 ? -1 : last_socket_error());
                if (ready == 1) {
                    // Writability only says the attempt ended; SO_ERROR says how. A refused port
                    // is writable with a pending refusal code.
                    int pending = 0;
                    socklen_t length = sizeof pending;
                    getsockopt(detail::native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length);
                    code = pending;
                }
            }
        }
        // set_non_blocking runs only when code is 0. A socket that cannot be made blocking again
        // is closed like a failed one.
        if (code == 0 && set_non_blocking(s, false)) {
            error.clear();
            return s;
        }
        error = "cannot connect to " + where(host, port) + ": " +
                (code == -1 ? std::string("no answer within ") + std::to_string(timeout_ms) + " ms"
                            : socket_error_text(code));
        close_socket(s);
    }
    return no_socket;
}

// The first address that both binds and listens wins, with a backlog of 4. On failure, error keeps
// the reason from the last address tried.
socket_handle listen_tcp(const std::string& host, int port, std::string& error) {
    address_list found;
    if (!resolve(host, port, SOCK_STREAM, true, found, error)) {
        return no_socket;
    }
    for (addrinfo* a = found.first; a != nullptr; a = a->ai_next) {
        const socket_handle s = detail::new_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == no_socket) {
            continue;
        }
        // A port left in TIME_WAIT by the last run may be taken again at once
        // (on POSIX); on Windows that option would let others share the port.
#ifndef _WIN32
        const int yes = 1;
        // The result is not checked: without the option, only an immediate restart on the same
        // port is affected.
        setsockopt(detail::native(s), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
        if (bind(detail::native(s), a->ai_addr, socklen_t(a->ai_addrlen)) == 0 && listen(detail::native(s), 4) == 0) {
            return s;
        }
        error = "cannot listen on " + where(host, port) + ": " + socket_error_text(last_socket_error());
        close_socket(s);
    }
    return no_socket;
}

// A pending connection makes the listener readable, so accept is called only when it will not
// wait. A timeout or a failed wait gives no_socket. The peer's address is not asked for.
socket_handle accept_within(socket_handle listener, int timeout_ms) {
    if (wait_socket(listener, false, timeout_ms) != 1) {
        return no_socket;
    }
    const auto s = socket_handle(accept(detail::native(listener), nullptr, nullptr));
    return s < 0 ? no_socket : s;
}

// Connecting a datagram socket only fixes its peer. The first address that accepts it is kept.
socket_handle connect_udp(const std::string& host, int port, std::string& error) {
    address_list found;
    if (!resolve(host, port, SOCK_DGRAM, false, found, error)) {
        return no_socket;
    }
    for (addrinfo* a = found.first; a != nullptr; a = a->ai_next) {
        const socket_handle s = detail::new_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == no_socket) {
            continue;
        }
        if (connect(detail::native(s), a->ai_addr, socklen_t(a->ai_addrlen)) == 0) {
            return s;
        }
        error = "cannot send to " + where(host, port) + ": " + socket_error_text(last_socket_error());
        close_socket(s);
    }
    return no_socket;
}

udp_sender::~udp_sender() { close_socket(socket_); }

// Only the first resolved address is used. The socket is made non-blocking so that a send never
// waits.
bool udp_sender::open(const std::string& host, int port, std::string& error) {
    address_list found;
    if (!resolve(host, port, SOCK_DGRAM, false, found, error)) {
        return false;
    }
    const addrinfo* a = found.first;
    socket_ = detail::new_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (socket_ == no_socket || !set_non_blocking(socket_, true)) {
        error = "cannot create a UDP socket: " + socket_error_text(last_socket_error());
        return false;
    }
    // Connecting a datagram socket sends nothing; it only fixes the peer.
    if (connect(detail::native(socket_), a->ai_addr, socklen_t(a->ai_addrlen)) != 0) {
        error = "cannot send to " + where(host, port) + ": " + socket_error_text(last_socket_error());
        // Reset so that is_open reports false after a failed open.
        close_socket(socket_);
        socket_ = no_socket;
        return false;
    }
    return true;
}

// A short or failed send gives false; a 20-byte datagram counts only when all 20 went. While
// non-blocking, a full send buffer also fails, and the caller reads the reason through
// last_socket_error and is_refused.
bool udp_sender::send(const void* data, std::size_t size) {
    const long sent = send_bytes(socket_, data, size);
    return sent >= 0 && std::size_t(sent) == size;
}

// Passive, so an empty host binds every local address. Port 0 picks a free port, which local_port
// reads back.
socket_handle bind_udp(const std::string& host, int port, std::string& error) {
    address_list found;
    if (!resolve(host, port, SOCK_DGRAM, true, found, error)) {
        return no_socket;
    }
    for (addrinfo* a = found.first; a != nullptr; a = a->ai_next) {
        const socket_handle s = detail::new_socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == no_socket) {
            continue;
        }
        if (bind(detail::native(s), a->ai_addr, socklen_t(a->ai_addrlen)) == 0) {
            return s;
        }
        error = "cannot listen on " + where(host, port) + ": " + socket_error_text(last_socket_error());
        close_socket(s);
    }
    return no_socket;
}

// The port is stored in network byte order, and ntohs turns it into a number. Any failure or other
// address family gives 0.
int local_port(socket_handle socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(detail::native(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return 0;
}

bool is_ip_literal(const std::string& host) {
    // in6_addr is large enough for either parse's result. A name such as "localhost" fails both
    // parses.
    in6_addr any{};
    return inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
}

void keep_port_exclusive(socket_handle socket) {
    const int yes = 1;
#ifdef _WIN32
    setsockopt(detail::native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
#else
    setsockopt(detail::native(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

// Binds a throwaway socket to the first resolved address, with the same exclusive option a real
// listener sets, so the answer matches what listen_tcp would meet. The socket is closed before
// returning, so the port stays free. A resolve failure returns resolve's own message.
std::string bind_problem(const std::string& host, int port) {
    address_list found;
    std::string problem;
    if (!resolve(host, port, SOCK_STREAM, true, found, problem)) {
        return problem;
    }
    const socket_handle s =
        detail::new_socket(found.first->ai_family, found.first->ai_socktype, found.first->ai_protocol);
    // The problem text is still empty here, so nothing is reported when no socket can be made to
    // test with.
    if (s == no_socket) {
        return problem;
    }
#ifdef _WIN32
    // The same three conditions under each system's names: the address is not local, the port is
    // in use, and permission is denied.
    constexpr int NOT_AVAILABLE = WSAEADDRNOTAVAIL, IN_USE = WSAEADDRINUSE, DENIED = WSAEACCES;
#else
    constexpr int NOT_AVAILABLE = EADDRNOTAVAIL, IN_USE = EADDRINUSE, DENIED = EACCES;
#endif
    keep_port_exclusive(s);
    if (bind(detail::native(s), found.first->ai_addr, socklen_t(found.first->ai_addrlen)) != 0) {
        const int error = last_socket_error();
        if (error == NOT_AVAILABLE) {
            problem = "'" + host + "' is not an address of this machine";
        } else if (error == IN_USE) {
            problem = "port " + std::to_string(port) + " is taken by another program";
        } else if (error == DENIED) {
            problem = "no permission to use port " + std::to_string(port) + " (ports below 1024 need root)";
        } else {
            problem = socket_error_text(error);
        }
    }
    close_socket(s);
    return problem;
}

}  // namespace tavrix::platform
