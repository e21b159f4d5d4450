// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Private to the platform layer: each system's socket headers, and the two
// calls the shared socket code needs from each side.
#pragma once

#ifdef _WIN32
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <sys/socket.h>
#endif

#include "platform/sockets.hpp"

namespace tavrix::platform::detail {

#ifdef _WIN32
inline SOCKET native(socket_handle socket) { return SOCKET(socket); }
#else
inline int native(socket_handle socket) { return int(socket); }
#endif

// A new socket that child processes do not inherit.
socket_handle new_socket(int family, int type, int protocol);
// getaddrinfo()'s failure as text.
std::string resolve_error_text(int code);
// Whether a non-blocking connect() failed only because it is under way.
bool connect_in_progress(int code);

}  // namespace tavrix::platform::detail
