// Finding the 20-byte record boundaries in a byte stream that carries no
// marker of its own. A record names its format (0 or 1) in the low six bits of
// byte 0 and carries the unit's sample counter, which advances by one record
// after record; the framer locks on where three records in a row agree on the
// format and count up by one, then takes every 20 bytes while the format stays
// and the counter moves forward by less than MAX_COUNTER_STEP. Anything else
// drops the lock, and the search starts again one byte further on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrix::tool {

constexpr std::size_t RECORD_BYTES = 20;
// Records in a row that must agree before the framer locks on.
constexpr int LOCK_RECORDS = 3;
// A larger jump while locked is taken as lost framing rather than lost records.
constexpr int MAX_COUNTER_STEP = 16;

using raw_record = std::array<std::uint8_t, RECORD_BYTES>;

struct framing_counts {
    std::uint64_t records = 0;          // records handed on
    std::uint64_t skipped_bytes = 0;    // bytes thrown away while searching
    std::uint64_t dropped_records = 0;  // records missing by the counter
    std::uint64_t relocks = 0;          // times the lock was found again after losing it
};

// The format (0 or 1) and counter of a record's first two bytes; format -1
// when byte 0 names neither.
struct record_header {
    int format = -1;
    int counter = 0;
};
record_header read_header(const std::uint8_t* record);

class record_framer {
public:
    // Appends bytes and hands every record found to `on_record(const raw_record&)`.
    template <typename Callback>
    void push(const std::uint8_t* data, std::size_t size, Callback&& on_record) {
        buffer_.insert(buffer_.end(), data, data + size);
        raw_record record;
        while (next(record)) {
            on_record(record);
        }
    }
    // Forgets a partial record and the lock, as after a reconnection; the
    // counts go on, without the records missed in between.
    void restart();

    bool locked() const { return locked_; }
    const framing_counts& counts() const { return counts_; }

private:
    bool next(raw_record& record);
    bool search();

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;  // first unread byte in buffer_
    bool locked_ = false;
    bool ever_locked_ = false;
    int format_ = -1;
    int last_counter_ = -1;
    // Records confirmed by the search but not yet handed on.
    int pending_ = 0;
    framing_counts counts_;
};

}  // namespace tavrix::tool
