// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/files.hpp"

namespace tavrix::platform {

namespace {

// Maps a baud count to its termios speed constant by exact match in the table; any other count,
// such as 250000, gives B0, which callers treat as unsupported.
speed_t speed_of(long baud) {
    struct entry {
        long baud;
        speed_t speed;
    };
    static constexpr entry TABLE[] = {
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
        {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
        {1000000, B1000000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
    };
    for (const entry& e : TABLE) {
        if (e.baud == baud) {
            return e.speed;
        }
    }
    return B0;
}

// Stores the message in error and hands back the status, so each failure path is a single return.
serial_open_status fail(serial_open_status status, std::string& error, const std::string& text) {
    error = text;
    return status;
}

// Lists the entry names of folder in sorted order; with the error_code constructor a folder that
// cannot be opened gives an empty list instead of an exception.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// rfind at position 0 tests only the start of the name, so "ttyUSB0" matches and "xttyUSB0" does
// not.
bool is_serial_node(const std::string& name) {
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyAMA", "rfcomm", "cu.usbserial", "cu.usbmodem"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// The slave side of a Unix 98 pseudo-terminal (majors 136 to 143), named
// by its own node rather than through a link.
bool is_numbered_pseudo_terminal(const std::string& name, int fd) {
    struct stat path_facts {};
    struct stat line_facts {};
    if (lstat(name.c_str(), &path_facts) != 0 || S_ISLNK(path_facts.st_mode) || fstat(fd, &line_facts) != 0 ||
        !S_ISCHR(line_facts.st_mode)) {
        return false;
    }
    // The major number comes from the open descriptor, so the check is made on the device actually
    // opened.
    const unsigned int kind = major(line_facts.st_rdev);
    return kind >= 136 && kind <= 143;
}

}  // namespace

std::string serial_device_path(const std::string& name) { return name; }

std::string serial_port_named(const std::string&) { return {}; }

bool serial_baud_supported(long baud) { return speed_of(baud) != B0; }

// Links under /dev/serial/by-id come first, each paired with the device it resolves to; /dev nodes
// then fill in only devices no link reached, so one device is never listed twice.
std::vector<listed_port> list_serial_ports() {
    std::vector<listed_port> ports;
    std::set<std::string> named;
    const std::string by_id = "/dev/serial/by-id";
    for (const std::string& name : entries(by_id)) {
        const std::string path = by_id + "/" + name;
        const std::string device = resolved_path(path);
        ports.push_back({path, device, {}});
        named.insert(device);
    }
    for (const std::string& name : entries("/dev")) {
        const std::string device = "/dev/" + name;
        struct stat info {};
        // The cheap prefix test runs first, so stat is asked only of likely names, and a name must
        // also be a character device.
        if (is_serial_node(name) && named.count(device) == 0 && stat(device.c_str(), &info) == 0 &&
            S_ISCHR(info.st_mode)) {
            ports.push_back({device, device, {}});
        }
    }
    return ports;
}

void serial_port::close() {
    if (handle_ >= 0) {
        ::close(int(handle_));
        handle_ = -1;
    }
}

serial_open_status serial_port::open(const std::string& name, const serial_settings& settings, std::string& error) {
    // Closing first means reopening an open port drops the old descriptor.
    close();
    name_ = name;
    const speed_t speed = speed_of(settings.baud);
    // Rejected before the device is touched, so an unsupported baud never opens or locks the line.
    if (speed == B0) {
        return fail(serial_open_status::bad_setting, error,
                    "cannot set '" + name + "' to " + std::to_string(settings.baud) + " baud");
    }
    // O_NOCTTY keeps the line from becoming the controlling terminal; O_NONBLOCK makes writes
    // return EAGAIN, which write_all() handles.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied before strerror and string building can change it; the codes are sorted
        // so a caller can tell a missing device from a permission, busy or other failure.
        const int code = errno;
        const std::string why = std::strerror(code);
        switch (code) {
            case EACCES:
            case EPERM:
                return fail(
                    serial_open_status::no_permission, error,
                    "no permission to open '" + name + "' (is your user in the group that owns it, e.g. dialout?)");
            case ENOENT:
            case ENXIO:
            case ENODEV:
            case EIO:
            case EAGAIN:
                return fail(serial_open_status::absent, error, "cannot open '" + name + "': " + why);
            case EBUSY:
                return fail(serial_open_status::busy, error,
                            "'" + name + "' is in use by another program that holds it exclusively");
            default:
                return fail(serial_open_status::failed, error, "cannot open '" + name + "': " + why);
        }
    }
    // From here fd is open, so every later failure closes it before returning; handle_ is set only
    // on full success.
    auto give_up = [&](serial_open_status status, const std::string& text) {
        ::close(fd);
        return fail(status, error, text);
    };
    termios tio{};
    // tcgetattr fails on anything that is not a terminal, such as a regular file, which is how
    // not_serial is found.
    if (tcgetattr(fd, &tio) != 0) {
        return give_up(serial_open_status::not_serial,
                       "'" + name + "' is not a serial line (" + std::strerror(errno) + "); read files with --input");
    }
    // One reader per line: the kernel refuses further opens (TIOCEXCL), and a
    // lock tells other cooperating programs, root's included, that it is taken.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return give_up(serial_open_status::busy, "'" + name + "' is in use by another tavrix live");
    }
    // Its result is ignored, so a line that refuses TIOCEXCL still opens.
    ioctl(fd, TIOCEXCL);
    // Raw bytes, 8 data bits, no parity, one stop bit, no flow control.
    cfmakeraw(&tio);
    // CSIZE is cleared so that CS8 below alone sets the data bits; clearing CRTSCTS drops hardware
    // flow control.
    tio.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // VMIN 1 with VTIME 0 lets a read return as soon as one byte is there; read() waits in poll()
    // first anyway.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        return give_up(serial_open_status::bad_setting,
                       "cannot set up the serial line '" + name + "': " + std::strerror(errno));
    }
    handle_ = fd;
    read_timeout_ms_ = settings.read_timeout_ms;
    // A pseudo-terminal slave opened by its numbered node is marked not reopenable; a symlink to
    // one, or any other device, stays reopenable.
    reopenable_ = !is_numbered_pseudo_terminal(name, fd);
    return serial_open_status::opened;
}

// Returns the byte count, 0 when nothing came within read_timeout_ms_ or a call was interrupted,
// and -1 with error set otherwise; a zero-byte read after poll reported ready means the other end
// closed.
long serial_port::read(std::uint8_t* buffer, std::size_t size, std::string& error) {
    pollfd p{int(handle_), POLLIN, 0};
    const int ready = poll(&p, 1, read_timeout_ms_);
    if (ready < 0) {
        if (errno == EINTR) {
            return 0;
        }
        error = std::string("cannot read '") + name_ + "': " + std::strerror(errno);
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t n = ::read(int(handle_), buffer, size);
    if (n > 0) {
        return long(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return 0;
    }
    error = n == 0 ? std::string("the other end closed") : "cannot read '" + name_ + "': " + std::strerror(errno);
    return -1;
}

// Loops until every byte is written; on EAGAIN it waits up to 1000 ms for room, and when none
// comes the message carries the write's EAGAIN text, since poll leaves errno alone on timeout.
bool serial_port::write_all(const std::uint8_t* data, std::size_t size, std::string& error) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(int(handle_), data + done, size - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{int(handle_), POLLOUT, 0};
            if (poll(&p, 1, 1000) > 0) {
                continue;
            }
        }
        error = "cannot write to '" + name_ + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace tavrix::platform
