// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/socket_system.hpp"

namespace tavrix::platform {

// Nothing to set up on this system: always true, and the error text is left untouched.
bool start_sockets(std::string&) { return true; }

// This is errno, so it must be read before any other call can change it.
int last_socket_error() { return errno; }

std::string socket_error_text(int code) { return std::strerror(code); }

// Both codes are checked since POSIX allows EAGAIN and EWOULDBLOCK to differ.
bool is_would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

bool is_refused(int code) { return code == ECONNREFUSED; }

// no_socket is skipped, so an unset handle never reaches close().
void close_socket(socket_handle socket) {
    if (socket != no_socket) {
        ::close(int(socket));
    }
}

// Reads the flags and changes only O_NONBLOCK; false when either fcntl fails.
bool set_non_blocking(socket_handle socket, bool non_blocking) {
    const int flags = fcntl(int(socket), F_GETFL);
    return flags >= 0 && fcntl(int(socket), F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// Returns 1 when ready, 0 on timeout and -1 on error; each EINTR restarts with the full timeout,
// so the total wait can exceed timeout_ms.
int wait_socket(socket_handle socket, bool for_writing, int timeout_ms) {
    pollfd p{int(socket), short(for_writing ? POLLOUT : POLLIN), 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    return ready < 0 ? -1 : (ready == 0 ? 0 : 1);
}

long send_bytes(socket_handle socket, const void* data, std::size_t size) {
    // A vanished peer is an error to report, not a SIGPIPE.
    return long(send(int(socket), data, size, MSG_NOSIGNAL));
}

long receive_bytes(socket_handle socket, void* buffer, std::size_t size) {
    return long(recv(int(socket), buffer, size, 0));
}

namespace detail {

// SOCK_CLOEXEC keeps the socket out of programs started later; failure maps to no_socket.
socket_handle new_socket(int family, int type, int protocol) {
    const int s = socket(family, type | SOCK_CLOEXEC, protocol);
    return s < 0 ? no_socket : socket_handle(s);
}

// getaddrinfo failures use their own codes, not errno, hence gai_strerror.
std::string resolve_error_text(int code) { return gai_strerror(code); }

bool connect_in_progress(int code) { return code == EINPROGRESS; }

}  // namespace detail

}  // namespace tavrix::platform
