// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Faults on the wire for tests of the framing: a share of the records lose
// one byte or gain a random one, at a random place, from a seeded generator.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/prng.hpp"

namespace tavrix::tool {

struct corruption_counts {
    std::uint64_t dropped_bytes = 0;
    std::uint64_t inserted_bytes = 0;
};

struct stream_corruption {
    double rate = 0;  // share of records hit, 0..1
    sim::prng random;
    corruption_counts counts;
};

stream_corruption make_corruption(double rate, std::uint64_t seed);

// The bytes to send for `record`: itself, or with one byte dropped or one
// random byte inserted.
void corrupt_record(stream_corruption& corruption, const std::uint8_t* record, std::size_t size,
                    std::vector<std::uint8_t>& out);

}  // namespace tavrix::tool
