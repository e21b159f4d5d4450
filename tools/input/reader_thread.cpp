// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/reader_thread.hpp"

#include <utility>

namespace tavrix::tool {

namespace {
// Carries bytes from each source's reader thread to the live loop through one bounded inbox. Each
// reader_thread calls its read function in a loop with a buffer of SOURCE_READ_CHUNK bytes and
// posts chunks tagged with its source number. post waits while the queued bytes are at the limit,
// and take hands over everything queued at once, resets the count and releases waiting posters. A
// failed read posts one failed chunk and ends the thread; close refuses later posts, and stop sets
// the flag and joins.
constexpr std::size_t SOURCE_READ_CHUNK = 4096;
}

bool source_inbox::post(source_chunk chunk, const std::atomic<bool>& give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The reader's own stop is checked now and then: no one notifies for it.
    while (!closed_ && bytes_ >= limit_ && !give_up) {
        drained_.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (closed_ || give_up) {
        return false;
    }
    // The limit is checked before adding, so one chunk can take bytes_ past limit_.
    bytes_ += chunk.bytes.size();
    chunks_.push_back(std::move(chunk));
    arrived_.notify_one();
    return true;
}

std::vector<source_chunk> source_inbox::take(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // woken_ is cleared after the wait, so one wake() ends only one take.
    arrived_.wait_until(lock, deadline, [&] { return woken_ || !chunks_.empty(); });
    woken_ = false;
    std::vector<source_chunk> taken(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.end()));
    chunks_.clear();
    bytes_ = 0;
    drained_.notify_all();
    return taken;
}

void source_inbox::wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    arrived_.notify_one();
}

void source_inbox::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    drained_.notify_all();
}

reader_thread::reader_thread(int source, read_function read, source_inbox& inbox)
    : thread_([this, source, read = std::move(read), &inbox] { run(source, read, inbox); }) {}

reader_thread::~reader_thread() { stop(); }

void reader_thread::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void reader_thread::run(int source, const read_function& read, source_inbox& inbox) {
    std::uint8_t buffer[SOURCE_READ_CHUNK];
    while (!stopping_) {
        source_chunk chunk;
        chunk.source = source;
        const long n = read(buffer, sizeof buffer, chunk.error);
        // 0 means the read's wait ran out with no data; looping checks stopping_ again.
        if (n == 0) {
            continue;
        }
        if (n == READ_RESTARTED) {
            chunk.restarted = true;
            if (!inbox.post(std::move(chunk), stopping_)) {
                return;
            }
            continue;
        }
        if (n < 0) {
            chunk.failed = true;
            inbox.post(std::move(chunk), stopping_);
            return;
        }
        chunk.bytes.assign(buffer, buffer + n);
        if (!inbox.post(std::move(chunk), stopping_)) {
            return;
        }
    }
}

}  // namespace tavrix::tool
