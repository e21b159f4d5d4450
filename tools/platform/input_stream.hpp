// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A unit's bytes from a file, a FIFO or standard input, read with a bounded
// wait like a serial line or a socket, so that its reader thread notices a
// stop. A regular file is followed as it grows (it never ends); a FIFO never
// ends either (writers may come and go); standard input ends where it ends.
// Opened not to follow, a file ends at its end and a FIFO when its writers go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrix::platform {

enum class input_open_status { opened, absent, failed };

class input_stream {
public:
    input_stream() = default;
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;
    ~input_stream();

    // PATH, or standard input for "-"; FOLLOW as above.
    input_open_status open(const std::string& path, int read_timeout_ms, std::string& error, bool follow = true);
    // Another program may truncate a followed file and write it anew: read()
    // then answers RESTARTED and goes on from the file's top.
    static constexpr long RESTARTED = -2;

    // Bytes read; 0 when none came within the wait; RESTARTED when a followed
    // file was truncated; -1 at the end of standard input or on a failure
    // (`error` says which).
    long read(std::uint8_t* buffer, std::size_t size, std::string& error);
    // Whether the stream ended rather than failed.
    bool ended() const { return ended_; }

private:
    std::intptr_t handle_ = -1;
    bool owned_ = false;
    bool regular_file_ = false;
    bool follow_ = true;
    bool ended_ = false;
    std::uint64_t offset_ = 0;  // how far a followed file was read
    int read_timeout_ms_ = 100;
    std::string name_;
};

}  // namespace tavrix::platform
