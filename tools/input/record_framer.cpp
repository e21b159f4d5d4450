#include "input/record_framer.hpp"

#include "records/record_clock.hpp"

namespace tavrix::tool {

record_header read_header(const std::uint8_t* record) {
    record_header header;
    switch (record[0] & 0x3F) {
        case 0:
            header.format = 0;
            header.counter = ((record[1] & 0x7F) << 1) | ((record[0] >> 6) & 1);
            break;
        case 1:
            header.format = 1;
            header.counter = record[1];
            // The unit counts 0..127; a larger byte is not a counter.
            if (header.counter > 127) {
                header.format = -1;
            }
            break;
        default:
            break;
    }
    return header;
}

void record_framer::restart() {
    buffer_.clear();
    start_ = 0;
    locked_ = false;
    pending_ = 0;
    // Records missed while the source was away are not the line's fault.
    format_ = -1;
    last_counter_ = -1;
}

// Looks for LOCK_RECORDS agreeing records from start_ on, skipping bytes that
// cannot start them. True when locked at start_.
bool record_framer::search() {
    while (buffer_.size() - start_ >= LOCK_RECORDS * RECORD_BYTES) {
        const std::uint8_t* at = buffer_.data() + start_;
        const record_header first = read_header(at);
        bool agree = first.format >= 0;
        for (int i = 1; agree && i < LOCK_RECORDS; ++i) {
            const record_header previous = read_header(at + (i - 1) * RECORD_BYTES);
            const record_header header = read_header(at + i * RECORD_BYTES);
            agree = header.format == first.format &&
                    counter_step(previous.counter, header.counter, counter_modulus(first.format)) == 1;
        }
        if (agree) {
            if (ever_locked_) {
                // Records lost between the last record handed on and this one.
                if (format_ == first.format && last_counter_ >= 0) {
                    const int step = counter_step(last_counter_, first.counter, counter_modulus(first.format));
                    counts_.dropped_records += step > 0 ? std::uint64_t(step - 1) : 0;
                }
                ++counts_.relocks;
            }
            locked_ = true;
            ever_locked_ = true;
            format_ = first.format;
            last_counter_ = -1;
            pending_ = LOCK_RECORDS;
            return true;
        }
        ++start_;
        ++counts_.skipped_bytes;
    }
    return false;
}

bool record_framer::next(raw_record& record) {
    for (;;) {
        if (!locked_ && !search()) {
            break;
        }
        if (buffer_.size() - start_ < RECORD_BYTES) {
            break;
        }
        const std::uint8_t* at = buffer_.data() + start_;
        const record_header header = read_header(at);
        if (pending_ > 0) {
            --pending_;
        } else {
            const int step =
                header.format == format_ ? counter_step(last_counter_, header.counter, counter_modulus(format_)) : -1;
            // Step 0 is a record sent twice: the library drops it itself.
            if (step < 0 || step >= MAX_COUNTER_STEP) {
                locked_ = false;
                ++start_;
                ++counts_.skipped_bytes;
                continue;
            }
            counts_.dropped_records += step > 0 ? std::uint64_t(step - 1) : 0;
        }
        for (std::size_t i = 0; i < RECORD_BYTES; ++i) {
            record[i] = at[i];
        }
        start_ += RECORD_BYTES;
        last_counter_ = header.counter;
        ++counts_.records;
        // Keep the buffer short: drop what has been read once it is half of it.
        if (start_ > 4096 && start_ * 2 > buffer_.size()) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
            start_ = 0;
        }
        return true;
    }
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
        start_ = 0;
    }
    return false;
}

}  // namespace tavrix::tool
