// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Sockets on both systems: the calls that differ (start-up, closing, error
// codes, non-blocking mode, waiting) and, on top of them, the few ways the
// tools use a socket. Every socket is kept from child processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrix::platform {

// A socket handle wide enough for both systems; `no_socket` when there is none.
using socket_handle = std::intptr_t;
constexpr socket_handle no_socket = -1;

// Starts the socket library once per process (Windows needs it; a no-op
// elsewhere). False with `error` when it cannot start.
bool start_sockets(std::string& error);

// The last socket failure's code, and its text.
int last_socket_error();
std::string socket_error_text(int code);
bool is_would_block(int code);
// A datagram's peer said nothing listens on its port.
bool is_refused(int code);

void close_socket(socket_handle socket);
bool set_non_blocking(socket_handle socket, bool non_blocking);

// Waits until the socket can be read (or written); 1 ready, 0 timed out, -1 failed.
int wait_socket(socket_handle socket, bool for_writing, int timeout_ms);

// send() and recv() with the system's own result: bytes moved, 0 at the
// peer's orderly end (recv), -1 on failure (see last_socket_error()).
long send_bytes(socket_handle socket, const void* data, std::size_t size);
long receive_bytes(socket_handle socket, void* buffer, std::size_t size);

// Every byte, or false when the peer went away.
bool send_all(socket_handle socket, const void* data, std::size_t size);
// Ends this side's sending (the peer reads the end after what was sent).
void shutdown_sending(socket_handle socket);
// Small writes go out at once (a record is 20 bytes).
void set_no_delay(socket_handle socket);

// A TCP connection to HOST:PORT within `timeout_ms`, left blocking.
socket_handle connect_tcp(const std::string& host, int port, int timeout_ms, std::string& error);
// A TCP listener on HOST:PORT (port 0: any free port).
socket_handle listen_tcp(const std::string& host, int port, std::string& error);
// The next connection within `timeout_ms`; no_socket on timeout or failure.
socket_handle accept_within(socket_handle listener, int timeout_ms);
// A UDP socket connected to HOST:PORT, for send_bytes().
socket_handle connect_udp(const std::string& host, int port, std::string& error);
// Datagrams to one HOST:PORT that nobody may be listening for (opentrack
// started later). Connected, so that the system's word that nothing listens
// there (an ICMP refusal) reaches a later send as an error the caller can
// show (is_refused); the socket stays usable, and a send never waits.
class udp_sender {
public:
    udp_sender() = default;
    udp_sender(const udp_sender&) = delete;
    udp_sender& operator=(const udp_sender&) = delete;
    ~udp_sender();
    bool open(const std::string& host, int port, std::string& error);
    bool is_open() const { return socket_ != no_socket; }
    // Whether the whole datagram went out.
    bool send(const void* data, std::size_t size);

private:
    socket_handle socket_ = no_socket;
};

// A UDP socket bound to HOST:PORT (port 0: any free port), for receiving.
socket_handle bind_udp(const std::string& host, int port, std::string& error);
// The port a bound socket listens on; 0 when unknown.
int local_port(socket_handle socket);

// Whether HOST is an IPv4 or IPv6 address rather than a name.
bool is_ip_literal(const std::string& host);
// Why binding a TCP listener to (HOST, PORT) would fail, in words a user can
// act on; empty when it would not.
std::string bind_problem(const std::string& host, int port);
// A listener's port for this socket alone: a second server binding the same
// port fails instead of taking requests meant for this one. (SO_REUSEADDR on
// POSIX, so a restart need not wait for old connections; on Windows that
// option would let another socket steal the port, so SO_EXCLUSIVEADDRUSE.)
void keep_port_exclusive(socket_handle socket);

}  // namespace tavrix::platform
