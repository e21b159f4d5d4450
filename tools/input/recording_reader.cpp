// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/recording_reader.hpp"

#include <algorithm>

#include "records/record_clock.hpp"

namespace tavrix::tool {

namespace {

// How many bytes each read hands the framer when a recording is framed.
constexpr std::size_t CHUNK_BYTES = 4096;

}  // namespace

bool starts_on_a_boundary(const std::vector<std::uint8_t>& head) {
    // A recording shorter than the head is read as written; the framer could not lock on it
    // anyway.
    if (head.size() < RECORDING_HEAD_BYTES) {
        return true;
    }
    const record_header first = read_header(head.data());
    if (first.format < 0) {
        return false;
    }
    const int modulus = counter_modulus(first.format);
    for (std::size_t i = 1; i < LOCK_RECORDS; ++i) {
        const record_header previous = read_header(head.data() + (i - 1) * RAW_RECORD_BYTES);
        const record_header header = read_header(head.data() + i * RAW_RECORD_BYTES);
        // A step of 0 (a repeat) or a few lost records still counts as a boundary, unlike the
        // framer's lock, which needs steps of exactly 1.
        if (header.format != first.format ||
            counter_step(previous.counter, header.counter, modulus) >= MAX_COUNTER_STEP) {
            return false;
        }
    }
    return true;
}

void recording_reader::start() {
    if (started_) {
        return;
    }
    started_ = true;
    head_.resize(RECORDING_HEAD_BYTES);
    // The head shrinks to what fread returned, so a short file leaves fewer bytes than
    // RECORDING_HEAD_BYTES.
    head_.resize(std::fread(head_.data(), 1, RECORDING_HEAD_BYTES, file_));
    framed_ = !starts_on_a_boundary(head_);
}

bool recording_reader::next(raw_record& record, int& resync_steps) {
    start();
    if (framed_) {
        return next_framed(record, resync_steps);
    }
    resync_steps = 0;
    std::size_t got = 0;
    // The head bytes already read are handed out first, so read-as-written records come back in
    // file order with no byte lost.
    if (head_used_ < head_.size()) {
        got = std::min(RAW_RECORD_BYTES, head_.size() - head_used_);
        std::copy_n(head_.begin() + std::ptrdiff_t(head_used_), got, record.begin());
        head_used_ += got;
    }
    got += std::fread(record.data() + got, 1, RAW_RECORD_BYTES - got, file_);
    // Only a short read records trailing bytes; a full record resets them to 0.
    trailing_ = got == RAW_RECORD_BYTES ? 0 : got;
    return got == RAW_RECORD_BYTES;
}

bool recording_reader::next_framed(raw_record& record, int& resync_steps) {
    // The framer's callback queues records in ready_, because one push may confirm several records
    // and next returns one at a time.
    auto keep = [this](const raw_record& framed, int steps) { ready_.emplace_back(framed, steps); };
    if (head_used_ < head_.size()) {
        // The head is pushed once, whole, before any further bytes from the file.
        framer_.push(head_.data(), head_.size(), keep);
        head_used_ = head_.size();
    }
    std::uint8_t chunk[CHUNK_BYTES];
    // Reading stops as soon as a record is queued, so at most one chunk's worth of records waits
    // in memory.
    while (ready_.empty() && !ended_) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file_);
        if (got > 0) {
            framer_.push(chunk, got, keep);
        } else {
            // The end confirms a last record that ends with the bytes.
            framer_.finish(true, keep);
            ended_ = true;
        }
    }
    if (ready_.empty()) {
        return false;
    }
    record = ready_.front().first;
    resync_steps = ready_.front().second;
    ready_.pop_front();
    return true;
}

std::string framing_note(const std::string& path, const framing_counts& counts) {
    return (path == "-" ? std::string("standard input") : "'" + path + "'") +
           " does not start on a record boundary; read through the framer as live input is: " +
           std::to_string(counts.skipped_bytes) + " bytes skipped, " + std::to_string(counts.dropped_records) +
           " records missing by the counter, " + std::to_string(counts.resyncs) + " resyncs";
}

}  // namespace tavrix::tool
