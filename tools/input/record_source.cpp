#include "input/record_source.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "common/cli_args.hpp"
#include "common/net_address.hpp"

namespace tavrix::tool {

namespace {

constexpr int CONNECT_TIMEOUT_MS = 1000;

open_result failed(open_outcome outcome, const std::string& message) {
    open_result result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

std::string errno_text(int error) { return std::strerror(error); }

// A missing device, or one that is going away, may come back.
bool may_come_back(int error) {
    return error == ENOENT || error == ENXIO || error == ENODEV || error == EIO || error == EBUSY || error == EAGAIN;
}

open_result open_device(const source_address& source, int baud) {
    const int fd = open(source.where.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            return failed(open_outcome::fatal, "no permission to open '" + source.where +
                                                   "' (is your user in the group that owns it, e.g. dialout?)");
        }
        return failed(may_come_back(error) ? open_outcome::retry : open_outcome::fatal,
                      "cannot open '" + source.where + "': " + errno_text(error));
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        close(fd);
        return failed(open_outcome::fatal, "'" + source.where + "' is not a serial line (" + errno_text(error) +
                                               "); read files with --input");
    }
    // Raw bytes, 8 data bits, no parity, one stop bit, no flow control.
    cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = baud_constant(baud);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        close(fd);
        return failed(open_outcome::fatal,
                      "cannot set up the serial line '" + source.where + "': " + errno_text(error));
    }
    open_result result;
    result.outcome = open_outcome::opened;
    result.fd = fd;
    return result;
}

open_result open_tcp(const source_address& source) {
    std::string host;
    int port = 0;
    split_host_port(source.where, 0, false, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port_text = std::to_string(port);
    const int lookup = getaddrinfo(host.c_str(), port_text.c_str(), &hints, &found);
    if (lookup != 0) {
        return failed(open_outcome::retry, "cannot resolve '" + host + "': " + gai_strerror(lookup));
    }
    std::string message = "cannot connect to " + source.where;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        int error = 0;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, CONNECT_TIMEOUT_MS) == 1) {
                    socklen_t length = sizeof error;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                } else {
                    error = ETIMEDOUT;
                }
            }
        }
        if (error == 0) {
            freeaddrinfo(found);
            open_result result;
            result.outcome = open_outcome::opened;
            result.fd = fd;
            return result;
        }
        message = "cannot connect to " + source.where + ": " + errno_text(error);
        close(fd);
    }
    freeaddrinfo(found);
    return failed(open_outcome::retry, message);
}

open_result open_input(const source_address& source) {
    open_result result;
    if (source.where == "-") {
        result.outcome = open_outcome::opened;
        result.fd = STDIN_FILENO;
    } else {
        // A FIFO is opened for writing too, so that it never reads as ended:
        // writers may come and go, as with a file that grows.
        struct stat before {};
        const bool fifo = stat(source.where.c_str(), &before) == 0 && S_ISFIFO(before.st_mode);
        const int fd = open(source.where.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            return failed(error == ENOENT ? open_outcome::retry : open_outcome::fatal,
                          "cannot open '" + source.where + "': " + errno_text(error));
        }
        result.outcome = open_outcome::opened;
        result.fd = fd;
    }
    // Standard input ends where it ends, even when it is a file.
    struct stat info {};
    if (source.where != "-" && fstat(result.fd, &info) == 0 && S_ISREG(info.st_mode)) {
        result.regular_file = true;
    }
    return result;
}

}  // namespace

std::string describe(const source_address& source) {
    switch (source.kind) {
        case source_kind::device:
            return source.where;
        case source_kind::tcp:
            return "tcp " + source.where;
        case source_kind::input:
            return source.where == "-" ? std::string("standard input") : source.where;
    }
    return source.where;
}

unsigned baud_constant(long baud) {
    struct entry {
        long baud;
        speed_t constant;
    };
    static constexpr entry TABLE[] = {
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
        {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
        {1000000, B1000000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
    };
    for (const entry& e : TABLE) {
        if (e.baud == baud) {
            return e.constant;
        }
    }
    return 0;
}

open_result open_source(const source_address& source, int baud) {
    switch (source.kind) {
        case source_kind::device:
            return open_device(source, baud);
        case source_kind::tcp:
            return open_tcp(source);
        case source_kind::input:
            return open_input(source);
    }
    return failed(open_outcome::fatal, "unknown source");
}

}  // namespace tavrix::tool
