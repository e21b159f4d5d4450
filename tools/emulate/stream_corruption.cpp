// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "emulate/stream_corruption.hpp"

namespace tavrix::tool {

stream_corruption make_corruption(double rate, std::uint64_t seed) {
    stream_corruption corruption;
    corruption.rate = rate;
    corruption.random = sim::seeded_prng(seed);
    return corruption;
}

// `out` always starts as a copy of the record, and one uniform draw against `rate` decides whether
// it is hit, so a rate of 0 or less never draws at all. A hit takes a second draw: below 0.5 it
// drops a byte, otherwise it inserts a random one.
void corrupt_record(stream_corruption& corruption, const std::uint8_t* record, std::size_t size,
                    std::vector<std::uint8_t>& out) {
    out.assign(record, record + size);
    if (corruption.rate <= 0 || sim::next_uniform(corruption.random) >= corruption.rate) {
        return;
    }
    const bool drop = sim::next_uniform(corruption.random) < 0.5;
    if (drop) {
        const auto at = std::size_t(sim::next_uniform(corruption.random) * double(size));
        out.erase(out.begin() + std::ptrdiff_t(at));
        ++corruption.counts.dropped_bytes;
    } else {
        // Scaling by size+1 lets the inserted byte land after the last one as well as before any
        // other.
        const auto at = std::size_t(sim::next_uniform(corruption.random) * double(size + 1));
        const auto byte = static_cast<std::uint8_t>(sim::next_bits(corruption.random));
        out.insert(out.begin() + std::ptrdiff_t(at), byte);
        ++corruption.counts.inserted_bytes;
    }
}

}  // namespace tavrix::tool
