// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A stream that text formatted with the C library's printf family is written
// into and taken back from, a row at a time: a buffer in memory where the
// system offers one (fmemopen), a temporary file where it does not (Windows).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tavrix::platform {

class scratch_text {
public:
    scratch_text() = default;
    scratch_text(const scratch_text&) = delete;
    scratch_text& operator=(const scratch_text&) = delete;
    ~scratch_text();

    // False with `error` when no stream can be had.
    bool open(std::string& error);
    // The stream, emptied: the next text goes to its start.
    std::FILE* start();
    // The text written since start(); valid until the next start().
    const char* text(std::size_t& size);

private:
    std::FILE* file_ = nullptr;
    char buffer_[4096] = {};
};

}  // namespace tavrix::platform
