// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The CSV rows of a live run, written on a thread of their own: a slow disk,
// a full one or a reader that stops reading costs this output alone and never
// holds up the records or the other outputs. The file is created at the first
// row, so a run that ends before it leaves an existing file as it was; rows
// are written whole, in batches at most 20 ms apart, so `tail -f` follows them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/output_channel.hpp"

namespace tavrix::tool {

class csv_stream {
public:
    csv_stream() = default;
    csv_stream(const csv_stream&) = delete;
    csv_stream& operator=(const csv_stream&) = delete;
    ~csv_stream();

    // "-" for standard output. Checks that the file can be written (without
    // touching it) and starts the writer; false with `error` otherwise.
    bool start(const std::string& path, std::string& error);
    // Queues text that ends with a whole row. Never blocks for the reader:
    // past MAX_QUEUED bytes the row is dropped and counted.
    void write(const char* text, std::size_t size);
    // Writes what is queued (waiting at most `grace_ms` for a reader that has
    // stopped reading) and stops; false with `error` when rows were lost.
    bool close(int grace_ms, std::string& error);

    // True once the output failed or its reader went away: nothing more goes to it.
    bool ended() const;
    // True when it ended because its reader went away (a closed pipe).
    bool reader_gone() const;
    // What went wrong, for the status line; empty while all is well.
    std::string trouble() const;

    // Rows waiting beyond this are dropped rather than kept in memory.
    static constexpr std::size_t MAX_QUEUED = 8u << 20;

private:
    void run();
    bool open_file(int& error);
    void fail(int error);
    void set_opening(bool opening);

    std::string path_;
    std::string name_;
    platform::output_channel channel_;  // close() gives up on a blocked write through it
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::string queued_;
    bool stopping_ = false;
    bool writing_ = false;  // the writer holds bytes it has not written yet
    bool idle_ = false;     // the writer waits for rows and must be woken
    bool ended_ = false;
    bool reader_gone_ = false;
    bool opening_ = false;    // the writer waits in open() (a FIFO without a reader)
    bool no_reader_ = false;  // it gave up there: nothing ever read
    bool behind_reported_ = false;
    int error_ = 0;
    std::uint64_t dropped_rows_ = 0;
    std::uint64_t written_ = 0;  // bytes of whole rows in the file
};

}  // namespace tavrix::tool
