// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "input/record_framer.hpp"

#include <algorithm>

#include "records/record_clock.hpp"

namespace tavrix::tool {

namespace {

int format_counter_step(int format, int from, int to) {
    return tavrix::counter_step(from, to, counter_modulus(format));
}

// Whether `next` may come right after `header`: the same format and the
// counter on by less than MAX_COUNTER_STEP (0 is a record sent twice, which
// the library drops itself).
bool may_follow(const record_header& header, const record_header& next) {
    return header.format >= 0 && next.format == header.format &&
           format_counter_step(header.format, header.counter, next.counter) < MAX_COUNTER_STEP;
}

}  // namespace

record_header read_header(const std::uint8_t* record) {
    const record_counter counter = read_record_counter(record);
    if (!unit_sends(counter)) {
        return {};
    }
    return {counter.format, counter.sample_counter};
}

void record_framer::restart() {
    buffer_.clear();
    start_ = 0;
    locked_ = false;
    // Records missed while the source was away are not the line's fault.
    format_ = -1;
    last_counter_ = -1;
    skipped_since_last_ = 0;
    resync_steps_ = 0;
}

// Looks for LOCK_RECORDS agreeing records from start_ on, skipping bytes that
// cannot start them. True when locked at start_.
bool record_framer::search() {
    while (buffer_.size() - start_ >= LOCK_RECORDS * RAW_RECORD_BYTES) {
        const std::uint8_t* at = buffer_.data() + start_;
        const record_header first = read_header(at);
        bool agree = first.format >= 0;
        for (int i = 1; agree && i < LOCK_RECORDS; ++i) {
            const record_header previous = read_header(at + (i - 1) * RAW_RECORD_BYTES);
            const record_header header = read_header(at + i * RAW_RECORD_BYTES);
            agree = header.format == first.format &&
                    format_counter_step(first.format, previous.counter, header.counter) == 1;
        }
        if (agree) {
            if (ever_locked_) {
                ++counts_.relocks;
                const int step = format_ == first.format && last_counter_ >= 0
                                     ? format_counter_step(first.format, last_counter_, first.counter)
                                     : -1;
                if (step >= 0 && step < MAX_COUNTER_STEP) {
                    // Records lost between the last record handed on and this one.
                    counts_.dropped_records += step > 0 ? std::uint64_t(step - 1) : 0;
                } else if (last_counter_ >= 0) {
                    // The counter stepped back or too far to be a gap: the
                    // skipped bytes tell how much time went by.
                    ++counts_.resyncs;
                    const std::uint64_t lost = (skipped_since_last_ + RAW_RECORD_BYTES / 2) / RAW_RECORD_BYTES;
                    counts_.dropped_records += lost;
                    resync_steps_ = int(std::min<std::uint64_t>(lost + 1, MAX_COUNTER_STEP));
                }
            }
            locked_ = true;
            ever_locked_ = true;
            format_ = first.format;
            last_counter_ = -1;
            return true;
        }
        ++start_;
        ++counts_.skipped_bytes;
        ++skipped_since_last_;
    }
    return false;
}

bool record_framer::follows_last(const record_header& header) const {
    return last_counter_ < 0 || may_follow({format_, last_counter_}, header);
}

void record_framer::hand_on(raw_record& record, int& resync_steps) {
    const std::uint8_t* at = buffer_.data() + start_;
    for (std::size_t i = 0; i < RAW_RECORD_BYTES; ++i) {
        record[i] = at[i];
    }
    start_ += RAW_RECORD_BYTES;
    const int counter = read_header(record.data()).counter;
    if (last_counter_ >= 0) {
        // Records the unit lost: the counter moved on by more than one.
        const int step = format_counter_step(format_, last_counter_, counter);
        counts_.dropped_records += step > 1 ? std::uint64_t(step - 1) : 0;
    }
    last_counter_ = counter;
    resync_steps = resync_steps_;
    resync_steps_ = 0;
    skipped_since_last_ = 0;
    ++counts_.records;
}

bool record_framer::next(raw_record& record, int& resync_steps) {
    for (;;) {
        if (!locked_ && !search()) {
            break;
        }
        if (buffer_.size() - start_ < RAW_RECORD_BYTES + HEADER_BYTES) {
            break;
        }
        const std::uint8_t* at = buffer_.data() + start_;
        const record_header header = read_header(at);
        if (header.format != format_ || !follows_last(header) ||
            !may_follow(header, read_header(at + RAW_RECORD_BYTES))) {
            // Framing doubts this record: it is dropped, and the search
            // starts again at its second byte.
            locked_ = false;
            ++start_;
            ++counts_.skipped_bytes;
            ++skipped_since_last_;
            continue;
        }
        hand_on(record, resync_steps);
        // Keep the buffer short: drop what has been read once it is half of it.
        if (start_ > 4096 && start_ * 2 > buffer_.size()) {
            compact();
        }
        return true;
    }
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096) {
        compact();
    }
    return false;
}

bool record_framer::take_last(raw_record& record, int& resync_steps) {
    if (!locked_ && !search()) {
        // Fewer than LOCK_RECORDS records left: nothing confirms them.
        return false;
    }
    if (buffer_.size() - start_ != RAW_RECORD_BYTES) {
        return false;
    }
    const record_header header = read_header(buffer_.data() + start_);
    if (header.format != format_ || !follows_last(header)) {
        return false;
    }
    hand_on(record, resync_steps);
    buffer_.clear();
    start_ = 0;
    return true;
}

void record_framer::compact() {
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
    start_ = 0;
}

}  // namespace tavrix::tool
