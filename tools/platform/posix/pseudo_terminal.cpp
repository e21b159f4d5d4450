// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/pseudo_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavrix::platform {

bool have_pseudo_terminals() { return true; }

pseudo_terminal::~pseudo_terminal() {
    if (master_ >= 0) {
        ::close(master_);
    }
}

bool pseudo_terminal::open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* slave = ptsname(master_);
    if (slave == nullptr) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    name_ = slave;
    // Terminal settings asked of the master apply to the slave: raw from the
    // first byte, before the host gets round to setting it up.
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(master_, TCSANOW, &tio);
    }
    // Opened and closed once, the slave reads as hung up until a host opens it.
    const int probe = ::open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
    }
    return true;
}

bool pseudo_terminal::reader_present() const {
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, 0);
    return (p.revents & POLLHUP) == 0;
}

long pseudo_terminal::unread() const {
    // The master cannot see the slave's input queue; a second, brief open of
    // the slave can. It is closed again at once, so the host's open alone
    // decides whether the line reads as hung up.
    const int slave = ::open(name_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        return -1;
    }
    int queued = 0;
    const int asked = ioctl(slave, FIONREAD, &queued);
    ::close(slave);
    return asked == 0 ? long(queued) : -1;
}

bool pseudo_terminal::write_all(const std::uint8_t* data, std::size_t size) {
    // Without a reader the bytes would pile up in the terminal's buffer.
    if (!reader_present()) {
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(master_, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace tavrix::platform
