// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Every live source is read on a thread of its own, on every system: a COM
// handle cannot be waited on together with sockets, and one way of reading
// is one code path. Each read waits a bounded time, so a thread notices a
// stop soon; the live loop waits on one inbox for all sources and for a stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrix::tool {

struct source_chunk {
    int source = 0;
    std::vector<std::uint8_t> bytes;
    bool failed = false;     // the source failed or ended; `error` says how
    bool restarted = false;  // a followed file was truncated: its bytes start again
    std::string error;
};

class source_inbox {
public:
    // The most bytes waiting before readers hold back: memory stays bounded
    // when the loop falls behind (the system's own buffers then fill).
    explicit source_inbox(std::size_t limit = 1 << 20) : limit_(limit) {}

    // Queues a chunk, waiting while the inbox is full; false once closed or
    // when `give_up` is set while waiting.
    bool post(source_chunk chunk, const std::atomic<bool>& give_up);
    // Every waiting chunk, in order; waits until one arrives, wake() is
    // called, or `deadline` passes.
    std::vector<source_chunk> take(std::chrono::steady_clock::time_point deadline);
    // Ends the current or next take() at once (a stop request; safe from any thread).
    void wake();
    // Releases every waiting post(); later ones are refused.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable drained_;
    std::deque<source_chunk> chunks_;
    std::size_t bytes_ = 0;
    std::size_t limit_;
    bool woken_ = false;
    bool closed_ = false;
};

// READ fills a buffer and returns the count: 0 when nothing came within its
// wait, READ_RESTARTED when a followed file was truncated and is read again
// from its top, -1 when the source failed or ended (with the reason).
constexpr long READ_RESTARTED = -2;
using read_function = std::function<long(std::uint8_t* buffer, std::size_t size, std::string& error)>;

class reader_thread {
public:
    reader_thread(int source, read_function read, source_inbox& inbox);
    reader_thread(const reader_thread&) = delete;
    reader_thread& operator=(const reader_thread&) = delete;
    // Stops and waits for the thread (at most one read's wait).
    ~reader_thread();
    void stop();

private:
    void run(int source, const read_function& read, source_inbox& inbox);
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tavrix::tool
