// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include <mutex>

#include "platform/socket_system.hpp"
#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

// Starts Winsock at most once per process: std::call_once makes concurrent first callers wait for
// the single WSAStartup, and every later call reports that same stored result, so a failed start
// is never retried. Returns false with `error` set whenever that result is nonzero.
bool start_sockets(std::string& error) {
    static std::once_flag once;
    // Holds WSAStartup's return value, which is zero on success and otherwise the error code
    // itself.
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data{};
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) {
        // WSAStartup returns its error directly rather than through WSAGetLastError, so the stored
        // result is what gets formatted.
        error = "cannot start Windows sockets: " + detail::windows_error_text(DWORD(result));
        return false;
    }
    return true;
}

int last_socket_error() { return WSAGetLastError(); }

std::string socket_error_text(int code) { return detail::windows_error_text(DWORD(code)); }

bool is_would_block(int code) { return code == WSAEWOULDBLOCK; }

// Windows reports an ICMP refusal on a connected datagram socket as a reset.
bool is_refused(int code) { return code == WSAECONNREFUSED || code == WSAECONNRESET; }

void close_socket(socket_handle socket) {
    if (socket != no_socket) {
        closesocket(detail::native(socket));
    }
}

bool set_non_blocking(socket_handle socket, bool non_blocking) {
    u_long mode = non_blocking ? 1 : 0;
    // FIONBIO takes 1 for non-blocking and 0 for blocking; success is a zero return.
    return ioctlsocket(detail::native(socket), long(FIONBIO), &mode) == 0;
}

// Waits on one socket: -1 when WSAPoll itself fails, 0 on timeout, and 1 when any event arrived,
// including an error or hang-up rather than readiness.
int wait_socket(socket_handle socket, bool for_writing, int timeout_ms) {
    WSAPOLLFD p{};
    p.fd = detail::native(socket);
    p.events = short(for_writing ? POLLWRNORM : POLLRDNORM);
    const int ready = WSAPoll(&p, 1, timeout_ms);
    if (ready < 0) {
        return -1;
    }
    // A refused connection shows as an error event, which the caller reads with SO_ERROR.
    return ready == 0 ? 0 : 1;
}

long send_bytes(socket_handle socket, const void* data, std::size_t size) {
    // The size is narrowed to int for the Winsock call; the result is the byte count or
    // SOCKET_ERROR, whose code last_socket_error then reads.
    return send(detail::native(socket), static_cast<const char*>(data), int(size), 0);
}

long receive_bytes(socket_handle socket, void* buffer, std::size_t size) {
    return recv(detail::native(socket), static_cast<char*>(buffer), int(size), 0);
}

namespace detail {

// Starts Winsock first, so a socket can be made without an earlier start_sockets call; the start
// error text is dropped and the failure shows only as no_socket.
socket_handle new_socket(int family, int type, int protocol) {
    std::string ignored;
    if (!start_sockets(ignored)) {
        return no_socket;
    }
    // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket.
    const SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? no_socket : socket_handle(s);
}

std::string resolve_error_text(int code) { return windows_error_text(DWORD(code)); }

// A non-blocking connect that is still under way reports WSAEWOULDBLOCK; WSAEINPROGRESS is
// accepted as well.
bool connect_in_progress(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS; }

}  // namespace detail

}  // namespace tavrix::platform
