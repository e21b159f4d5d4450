// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <io.h>
#include <cstdint>
#include <cstdio>

namespace tavrix::platform {

namespace {

bool input_closed = false;
bool output_closed = false;

// A program started without a standard stream has no handle behind it (-1,
// or -2 when there was none to begin with); NUL stands in for it. Nothing
// like /dev/full exists, so a closed output is refused by name instead.
bool hold(int fd, std::FILE* stream, const char* mode) {
    const std::intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) {
        return false;
    }
    [[maybe_unused]] std::FILE* reopened = std::freopen("NUL", mode, stream);
    return true;
}

}  // namespace

void hold_standard_streams() {
    input_closed = hold(0, stdin, "rb");
    output_closed = hold(1, stdout, "wb");
    hold(2, stderr, "wb");
}

bool standard_input_closed() { return input_closed; }

bool standard_output_closed() { return output_closed; }

// Windows has neither signal: a failed write is an error already.
void report_write_signals_as_errors() {}

}  // namespace tavrix::platform
