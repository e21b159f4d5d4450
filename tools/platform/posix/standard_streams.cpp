// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

namespace tavrix::platform {

namespace {

bool input_closed = false;
bool output_closed = false;

// Opens `stand_in` on `fd` when it is closed; the lowest free number is the one
// just found closed. True when it was closed.
bool hold(int fd, const char* stand_in, int flags) {
    if (fcntl(fd, F_GETFD) >= 0) {
        return false;
    }
    const int opened = open(stand_in, flags);
    if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
    return true;
}

}  // namespace

void hold_standard_streams() {
    input_closed = hold(STDIN_FILENO, "/dev/null", O_RDONLY);
    // Writes to /dev/full fail, so output that cannot arrive is an error.
    output_closed = hold(STDOUT_FILENO, "/dev/full", O_WRONLY);
    hold(STDERR_FILENO, "/dev/null", O_WRONLY);
}

bool standard_input_closed() { return input_closed; }

bool standard_output_closed() { return output_closed; }

void report_write_signals_as_errors() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tavrix::platform
