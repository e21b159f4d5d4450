// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/stream_faults.hpp"

namespace tavrix::sim {

record_fate choose_fate(const stream_fault_rates& rates, prng& g) {
    // One draw per record keeps the noise of the other records independent
    // of which faults are switched on.
    const double u = next_uniform(g);
    if (u < rates.drop) {
        return record_fate::drop;
    }
    if (u < rates.drop + rates.repeat) {
        return record_fate::repeat;
    }
    if (u < rates.drop + rates.repeat + rates.fault) {
        return record_fate::fault;
    }
    return record_fate::keep;
}

void mark_faulty(record_bytes& record, int format, prng& g) {
    const int channel = static_cast<int>(next_bits(g) % 7);
    if (format == 1) {
        record[std::size_t(3 + 2 * channel)] = 0x7F;
        record[std::size_t(4 + 2 * channel)] = 0x7F;
        return;
    }
    const unsigned fault_byte = ((record[3] & 0x7Fu) << 1 | ((record[2] >> 6) & 1u)) | (1u << channel);
    record[2] = static_cast<std::uint8_t>((record[2] & ~0x40u) | ((fault_byte & 1u) << 6));
    record[3] = static_cast<std::uint8_t>((record[3] & 0x80u) | (fault_byte >> 1));
}

}  // namespace tavrix::sim
