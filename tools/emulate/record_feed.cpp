// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "emulate/record_feed.hpp"

#include <algorithm>
#include <cstdio>

#include "records/raw_record.hpp"

namespace tavrix::tool {

namespace {

// Reads one record with its counter as stored. A short file read sets `partial` to the byte count
// it got, and a full read resets it to zero.
bool take_unshifted(record_feed& feed, raw_record& out) {
    if (feed.simulated) {
        sim::stream_record record;
        if (!sim::next_record(feed.simulation, record)) {
            return false;
        }
        std::copy(record.bytes.begin(), record.bytes.end(), out.begin());
        return true;
    }
    const std::size_t got = std::fread(out.data(), 1, out.size(), feed.file.get());
    feed.partial = got == out.size() ? 0 : got;
    return got == out.size();
}

}  // namespace

bool take_record(record_feed& feed, raw_record& out) {
    if (!take_unshifted(feed, out)) {
        return false;
    }
    const tavrix::record_counter counter = tavrix::read_record_counter(out.data());
    // A record whose counter is not known passes through unchanged and leaves `last_counter` and
    // `seam` as they were.
    if (!counter.known) {
        return true;
    }
    const unsigned modulus = unsigned(counter.counter_modulus);
    // Only the first known counter after a rewind sets a new shift, placing that counter one past
    // the last one sent. For example, with modulus 256, last sent 200 and a new pass starting at
    // 0: shift = (200+1+256-0) % 256 = 201, so that record carries 201.
    if (feed.seam && feed.last_counter >= 0) {
        feed.shift = (unsigned(feed.last_counter) + 1 + modulus - counter.sample_counter) % modulus;
    }
    feed.seam = false;
    const unsigned shifted = (counter.sample_counter + feed.shift) % modulus;
    // A zero shift, as in the first pass, leaves the record's bytes untouched.
    if (feed.shift != 0) {
        tavrix::write_record_counter(out.data(), shifted);
    }
    feed.last_counter = int(shifted);
    return true;
}

void rewind_feed(record_feed& feed) {
    feed.seam = true;
    if (feed.simulated) {
        feed.simulation = sim::start_simulation(feed.settings);
    } else {
        std::rewind(feed.file.get());
    }
}

}  // namespace tavrix::tool
