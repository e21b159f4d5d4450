// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "emulate/emulated_link.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavrix::tool {

namespace {

constexpr int READER_CHECK_MS = 20;

bool stop_seen(int stop_fd, int wait_ms) {
    pollfd p{stop_fd, POLLIN, 0};
    return poll(&p, 1, wait_ms) > 0;
}

}  // namespace

emulated_link::~emulated_link() {
    if (client_ >= 0) {
        close(client_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool emulated_link::open_pty(std::string& error) {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* slave = ptsname(fd_);
    if (slave == nullptr) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    name_ = slave;
    // Terminal settings asked of the master apply to the slave: raw from the
    // first byte, before the host gets round to setting it up.
    termios tio{};
    if (tcgetattr(fd_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
    // Opened and closed once, the slave reads as hung up until a host opens it.
    const int probe = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
    }
    is_pty_ = true;
    return true;
}

bool emulated_link::listen_tcp(int port, std::string& error) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    name_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    return true;
}

bool emulated_link::wait_for_reader(int stop_fd) {
    for (;;) {
        if (is_pty_) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 0);
            if ((p.revents & POLLHUP) == 0) {
                return true;
            }
            if (stop_seen(stop_fd, READER_CHECK_MS)) {
                return false;
            }
            continue;
        }
        if (client_ >= 0) {
            return true;
        }
        pollfd p[2] = {{stop_fd, POLLIN, 0}, {fd_, POLLIN, 0}};
        poll(p, 2, -1);
        if (p[0].revents != 0) {
            return false;
        }
        if (p[1].revents != 0) {
            client_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client_ >= 0) {
                const int yes = 1;
                setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            }
        }
    }
}

bool emulated_link::send(const std::uint8_t* data, std::size_t size) {
    if (is_pty_) {
        // Without a reader the bytes would pile up in the terminal's buffer.
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 0);
        if ((p.revents & POLLHUP) != 0) {
            return false;
        }
    }
    const int fd = is_pty_ ? fd_ : client_;
    while (size > 0) {
        const ssize_t n = is_pty_ ? write(fd, data, size) : ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (!is_pty_) {
                close(client_);
                client_ = -1;
            }
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void emulated_link::finish(int stop_fd, int grace_ms) {
    if (is_pty_) {
        // Closing the master drops what the slave has not read yet.
        for (int waited = 0; waited < grace_ms; waited += READER_CHECK_MS) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 0);
            if ((p.revents & POLLHUP) != 0 || stop_seen(stop_fd, READER_CHECK_MS)) {
                break;
            }
        }
    } else if (client_ >= 0) {
        shutdown(client_, SHUT_WR);
    }
}

}  // namespace tavrix::tool
