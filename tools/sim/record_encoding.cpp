// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/record_encoding.hpp"

#include <algorithm>
#include <cmath>

#include "records/record_clock.hpp"

namespace tavrix::sim {

namespace {

constexpr double VOLTS_PER_STEP = 5.0 / 16384.0;
constexpr unsigned LOW7 = 0x7F;

void put_channel(record_bytes& bytes, int low_byte, unsigned code) {
    bytes[std::size_t(low_byte)] = static_cast<std::uint8_t>(code & LOW7);
    bytes[std::size_t(low_byte + 1)] = static_cast<std::uint8_t>((code >> 7) & LOW7);
}

}  // namespace

bool channel_is_signed(int format, int channel) { return format == 0 || channel < 3; }

unsigned counter_modulus(int format) {
    return unsigned(format == 1 ? FORMAT1_COUNTER_MODULUS : FORMAT0_COUNTER_MODULUS);
}

unsigned quantise_channel(int format, int channel, double volts) {
    const double steps = std::floor(volts / VOLTS_PER_STEP + 0.5);
    if (channel_is_signed(format, channel)) {
        const long step = std::lround(std::clamp(steps, -8192.0, 8191.0));
        const unsigned code = static_cast<unsigned>(step) & FAULT_CODE;
        return (format == 1 && code == FAULT_CODE) ? 0u : code;
    }
    const unsigned highest = format == 1 ? FAULT_CODE - 1 : FAULT_CODE;
    return static_cast<unsigned>(std::lround(std::clamp(steps, 0.0, double(highest))));
}

channel_codes quantise_channels(int format, const channel_voltages& volts) {
    channel_codes codes{};
    for (int i = 0; i < 8; ++i) {
        codes[std::size_t(i)] = quantise_channel(format, i, volts[std::size_t(i)]);
    }
    return codes;
}

void set_record_counter(std::uint8_t* record, unsigned counter) {
    const unsigned format = record[0] & 0x3Fu;
    if (format == 1) {
        record[1] = static_cast<std::uint8_t>(counter);
    } else if (format == 0) {
        record[0] = static_cast<std::uint8_t>((record[0] & ~0x40u) | ((counter & 1u) << 6));
        record[1] = static_cast<std::uint8_t>((record[1] & 0x80u) | ((counter >> 1) & 0x7Fu));
    }
}

record_bytes encode_record(int format, std::uint8_t counter, const channel_codes& codes, std::uint8_t fault_byte) {
    record_bytes bytes{};
    int first_channel_byte;
    if (format == 1) {
        bytes[0] = 1;
        bytes[1] = counter;
        first_channel_byte = 3;
    } else {
        bytes[0] = static_cast<std::uint8_t>((counter & 1u) << 6);
        bytes[1] = static_cast<std::uint8_t>(counter >> 1);
        bytes[2] = static_cast<std::uint8_t>((fault_byte & 1u) << 6);
        bytes[3] = static_cast<std::uint8_t>(fault_byte >> 1);
        first_channel_byte = 4;
    }
    for (int i = 0; i < 8; ++i) {
        put_channel(bytes, first_channel_byte + 2 * i, codes[std::size_t(i)]);
    }
    return bytes;
}

}  // namespace tavrix::sim
