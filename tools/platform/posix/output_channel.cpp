// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/output_channel.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrix::platform {

namespace {

// How often a FIFO without a reader is tried again.
constexpr int READER_POLL_MS = 50;

}  // namespace

output_channel::~output_channel() { close(); }

bool output_channel::open(const std::string& path, int& error) {
    if (pipe2(cancel_, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    int fd = STDOUT_FILENO;
    struct stat named {};
    if (path != "-" && stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
        // A blocking open() waits for a reader and cannot be given up on:
        // without a reader ENXIO comes at once, and it is tried again.
        for (;;) {
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || errno != ENXIO) {
                break;
            }
            pollfd wait{cancel_[0], POLLIN, 0};
            if (cancelled_ || poll(&wait, 1, READER_POLL_MS) > 0 || cancelled_) {
                error = ENXIO;
                return false;
            }
        }
        if (fd < 0) {
            error = errno;
            return false;
        }
        // Written like any other output from here: a full pipe waits in poll().
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        owned_ = true;
    } else if (path != "-") {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            return false;
        }
        owned_ = true;
    }
    struct stat info {};
    regular_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    handle_ = fd;
    return true;
}

long output_channel::write_some(const char* data, std::size_t size, int& error) {
    if (cancelled_) {
        return 0;
    }
    for (;;) {
        // A pipe with room takes PIPE_BUF bytes without blocking.
        pollfd wait[2] = {{int(handle_), POLLOUT, 0}, {cancel_[0], POLLIN, 0}};
        if (poll(wait, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return -1;
        }
        if (wait[1].revents != 0) {
            return 0;
        }
        const ssize_t n = ::write(int(handle_), data, std::min<std::size_t>(size, PIPE_BUF));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return -1;
        }
        return long(n);
    }
}

void output_channel::cancel() {
    cancelled_ = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(cancel_[1], &byte, 1);
}

void output_channel::truncate(std::uint64_t size) {
    if (regular_) {
        [[maybe_unused]] const int ignored = ftruncate(int(handle_), off_t(size));
    }
}

void output_channel::close() {
    if (owned_) {
        ::close(int(handle_));
        owned_ = false;
    }
    handle_ = -1;
    for (int& fd : cancel_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

bool output_channel::reader_gone(int error) { return error == EPIPE; }

bool output_channel::no_reader(int error) { return error == ENXIO; }

std::string output_channel::error_text(int error) { return std::strerror(error); }

}  // namespace tavrix::platform
