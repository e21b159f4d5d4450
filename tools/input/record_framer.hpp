// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Finding the 20-byte record boundaries in a byte stream that carries no
// marker of its own. A record names its format (0 or 1) in the low six bits of
// byte 0 and carries the unit's sample counter, which advances by one record
// after record; the framer locks on where three records in a row agree on the
// format and count up by one. While locked it hands a record on only once the
// header that follows it confirms where it ends (same format, the counter on
// by less than MAX_COUNTER_STEP): a record with a byte lost or gained inside
// it fails that test and is dropped instead of reaching the library, at the
// cost of one record (6.25 ms) of latency. A failed test drops the lock, and
// the search starts again one byte further on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/raw_record.hpp"

namespace tavrix::tool {

// The bytes of a record's header: format and counter.
constexpr std::size_t HEADER_BYTES = 2;
// Records in a row that must agree before the framer locks on.
constexpr int LOCK_RECORDS = 3;
// A larger jump while locked is taken as lost framing rather than lost records.
constexpr int MAX_COUNTER_STEP = 16;

using raw_record = raw_record_bytes;

struct framing_counts {
    std::uint64_t records = 0;          // records handed on
    std::uint64_t skipped_bytes = 0;    // bytes thrown away while searching
    std::uint64_t dropped_records = 0;  // records missing by the counter (estimated from bytes after a resync)
    std::uint64_t relocks = 0;          // times the lock was found again after losing it
    std::uint64_t resyncs = 0;          // relocks whose counter stepped back or too far to tell a gap
};

// The format (0 or 1) and counter of a record's first two bytes; format -1
// when byte 0 names neither or the counter is not one the unit sends.
struct record_header {
    int format = -1;
    int counter = 0;
};
record_header read_header(const std::uint8_t* record);

class record_framer {
public:
    // Appends bytes and hands every confirmed record to
    // `on_record(const raw_record&, int resync_steps)`. `resync_steps` is 0
    // when the record's counter tells how far it comes after the one before;
    // after a resync (a counter that stepped back, or jumped too far to be a
    // gap) it is the number of counter steps the skipped bytes stand for, at
    // least 1, for the clock to take instead.
    template <typename Callback>
    void push(const std::uint8_t* data, std::size_t size, Callback&& on_record) {
        buffer_.insert(buffer_.end(), data, data + size);
        raw_record record;
        int resync_steps = 0;
        while (next(record, resync_steps)) {
            on_record(record, resync_steps);
        }
    }
    // The stream has stopped here (it ended, or the line went quiet): a
    // record that ends exactly where the bytes do is confirmed by that end
    // and handed on. With `ended`, what is left is
    // counted as skipped and the buffer emptied.
    template <typename Callback>
    void finish(bool ended, Callback&& on_record) {
        raw_record record;
        int resync_steps = 0;
        if (take_last(record, resync_steps)) {
            on_record(record, resync_steps);
        }
        if (ended) {
            counts_.skipped_bytes += buffer_.size() - start_;
            buffer_.clear();
            start_ = 0;
            locked_ = false;
        }
    }
    // Forgets a partial record and the lock, as after a reconnection; the
    // counts go on, without the records missed in between.
    void restart();

    bool locked() const { return locked_; }
    // True when the bytes end exactly after a locked record waiting to be confirmed.
    bool holds_last_record() const { return locked_ && buffer_.size() - start_ == RAW_RECORD_BYTES; }
    const framing_counts& counts() const { return counts_; }

private:
    bool next(raw_record& record, int& resync_steps);
    bool take_last(raw_record& record, int& resync_steps);
    bool search();
    bool follows_last(const record_header& header) const;
    void hand_on(raw_record& record, int& resync_steps);
    void compact();

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;  // first unread byte in buffer_
    bool locked_ = false;
    bool ever_locked_ = false;
    int format_ = -1;
    int last_counter_ = -1;                 // of the last record handed on; -1 after a relock or restart
    std::uint64_t skipped_since_last_ = 0;  // bytes skipped since the last record handed on
    int resync_steps_ = 0;                  // for the next record handed on
    framing_counts counts_;
};

}  // namespace tavrix::tool
