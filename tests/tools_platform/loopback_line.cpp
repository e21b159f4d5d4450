// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "loopback_line.hpp"

#include <cstdlib>

#ifndef _WIN32
#  include <fcntl.h>
#  include <poll.h>
#  include <unistd.h>
#  include <atomic>
#  include <thread>
#endif

namespace tavrix::test {

namespace {

// Holds only a name given from outside; whatever echoes at that line's far end is not run by this
// process.
class named_line : public loopback_line {
public:
    explicit named_line(std::string name) : name_(std::move(name)) {}
    std::string device() const override { return name_; }

private:
    std::string name_;
};

#ifndef _WIN32
class pty_echo : public loopback_line {
public:
    // The echo thread starts in the body, after master_, slave_ and stop_ are set, because echo()
    // reads master_ and stop_ from the first loop.
    pty_echo(int master, std::string slave) : master_(master), slave_(std::move(slave)) {
        thread_ = std::thread([this] { echo(); });
    }
    // stop_ is set before the join because the thread checks it only between polls; the master is
    // closed only once the thread no longer uses it.
    ~pty_echo() override {
        stop_ = true;
        thread_.join();
        close(master_);
    }
    std::string device() const override { return slave_; }

private:
    void echo() {
        unsigned char buffer[4096];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms poll bounds how long the destructor waits for the loop to notice stop_.
            if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) {
                continue;
            }
            const ssize_t n = read(master_, buffer, sizeof buffer);
            // Sends back all n bytes that were read, retrying after a failed write, which adds
            // nothing to done; a read of 0 or less writes nothing.
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t wrote = write(master_, buffer + done, std::size_t(n - done));
                done += wrote > 0 ? wrote : 0;
            }
        }
    }
    int master_;
    std::string slave_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
#endif

}  // namespace

std::unique_ptr<loopback_line> open_loopback_line(std::string& why) {
    // An empty variable counts as unset.
    if (const char* named = std::getenv("TAVRIX_TEST_SERIAL_PORT"); named != nullptr && *named != '\0') {
        return std::make_unique<named_line>(named);
    }
#ifdef _WIN32
    why = "no serial port with an echo at its far end (TAVRIX_TEST_SERIAL_PORT)";
    return nullptr;
#else
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal, and
    // O_CLOEXEC keeps it from child processes; grantpt and unlockpt must both succeed before the
    // slave side can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        why = "no pseudo-terminal";
        return nullptr;
    }
    return std::make_unique<pty_echo>(master, ptsname(master));
#endif
}

}  // namespace tavrix::test
