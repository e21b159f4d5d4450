// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A file, FIFO or standard output written on a thread of its own, whose
// blocked write another thread can give up on (a reader that stopped
// reading must not hold up the end of a run).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrix::platform {

class output_channel {
public:
    output_channel() = default;
    output_channel(const output_channel&) = delete;
    output_channel& operator=(const output_channel&) = delete;
    ~output_channel();

    // "-" for standard output; a file is created or emptied. A FIFO is
    // opened once a reader opens its end; cancel() ends that wait, and open()
    // then fails with an error no_reader() knows. False with the system's
    // error code.
    bool open(const std::string& path, int& error);
    // Whether it is a regular file (one that can be cut back).
    bool is_regular() const { return regular_; }
    // Writes some of DATA, waiting for room: the bytes written, 0 once
    // cancel() was called, -1 on failure (`error` set).
    long write_some(const char* data, std::size_t size, int& error);
    // Ends a waiting or later write_some() (from another thread).
    void cancel();
    // Cuts a regular file back to SIZE bytes (a row cut short is taken back).
    void truncate(std::uint64_t size);
    void close();

    // Whether a write failed because the reader went away (a closed pipe).
    static bool reader_gone(int error);
    // Whether open() gave up on a FIFO that no reader ever opened.
    static bool no_reader(int error);
    static std::string error_text(int error);

private:
    std::intptr_t handle_ = -1;
    std::atomic<std::intptr_t> thread_{0};  // Windows: the writer's thread
    bool owned_ = false;
    bool regular_ = false;
    int cancel_[2] = {-1, -1};
    std::atomic<bool> cancelled_{false};
};

}  // namespace tavrix::platform
