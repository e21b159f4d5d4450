// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/input_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tavrix::platform {

namespace {
// How long a followed file rests at its end before it is read again.
constexpr auto FOLLOW_GAP = std::chrono::milliseconds(20);
}  // namespace

input_stream::~input_stream() {
    if (owned_ && handle_ >= 0) {
        ::close(int(handle_));
    }
}

input_open_status input_stream::open(const std::string& path, int read_timeout_ms, std::string& error, bool follow) {
    read_timeout_ms_ = read_timeout_ms;
    follow_ = follow;
    name_ = path == "-" ? "standard input" : "'" + path + "'";
    if (path == "-") {
        handle_ = STDIN_FILENO;
        return input_open_status::opened;
    }
    // A FIFO is opened for writing too, so that it never reads as ended:
    // writers may come and go, as with a file that grows.
    struct stat before {};
    const bool fifo = stat(path.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
    const int fd = ::open(path.c_str(), (fifo && follow ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = "cannot open '" + path + "': " + std::strerror(code);
        return code == ENOENT ? input_open_status::absent : input_open_status::failed;
    }
    struct stat info {};
    regular_file_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    handle_ = fd;
    owned_ = true;
    return input_open_status::opened;
}

long input_stream::read(std::uint8_t* buffer, std::size_t size, std::string& error) {
    const int fd = int(handle_);
    if (!regular_file_) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, read_timeout_ms_);
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            return 0;
        }
    }
    const ssize_t n = ::read(fd, buffer, size);
    if (n > 0) {
        offset_ += std::uint64_t(n);
        return long(n);
    }
    if (n == 0 && regular_file_ && follow_) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && std::uint64_t(info.st_size) < offset_ && lseek(fd, 0, SEEK_SET) == 0) {
            offset_ = 0;
            return RESTARTED;
        }
        std::this_thread::sleep_for(FOLLOW_GAP);
        return 0;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return 0;
    }
    ended_ = n == 0;
    error = n == 0 ? name_ + " ended" : "cannot read " + name_ + ": " + std::strerror(errno);
    return -1;
}

}  // namespace tavrix::platform
