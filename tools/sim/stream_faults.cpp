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
        write_channel_code(record.data(), 1, channel, CHANNEL_FAULT_CODE);
        return;
    }
    write_fault_byte(record.data(), static_cast<std::uint8_t>(read_fault_byte(record.data()) | (1u << channel)));
}

}  // namespace tavrix::sim
