// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "sim/record_encoding.hpp"

#include <algorithm>
#include <cmath>

namespace tavrix::sim {

namespace {

// Volts per code step; a voltage becomes the nearest step by floor(volts / VOLTS_PER_STEP + 0.5),
// so a value exactly halfway between two steps rounds up.
constexpr double VOLTS_PER_STEP = CHANNEL_FULL_SCALE_VOLTS / CHANNEL_CODE_STEPS;
// A signed code's steps either side of zero.
constexpr double SIGNED_LOWEST = -double(CHANNEL_CODE_STEPS / 2);
// Zero takes one code of the positive half, so the signed range holds one step fewer above zero
// than below it.
constexpr double SIGNED_HIGHEST = double(CHANNEL_CODE_STEPS / 2 - 1);

}  // namespace

unsigned quantise_channel(int format, int channel, double volts) {
    const double steps = std::floor(volts / VOLTS_PER_STEP + 0.5);
    if (channel_is_signed(format, channel)) {
        const long step = std::lround(std::clamp(steps, SIGNED_LOWEST, SIGNED_HIGHEST));
        // Masking with CHANNEL_FAULT_CODE keeps the low bits of the step's two's-complement form,
        // so a negative step wraps to the top of the code range; step -1 lands exactly on
        // CHANNEL_FAULT_CODE, which format 1 then reads as zero.
        const unsigned code = static_cast<unsigned>(step) & CHANNEL_FAULT_CODE;
        return (format == 1 && code == CHANNEL_FAULT_CODE) ? 0u : code;
    }
    // Format 1 stops one code short so that full scale can never read as the fault code.
    const unsigned highest = format == 1 ? CHANNEL_FAULT_CODE - 1 : CHANNEL_FAULT_CODE;
    return static_cast<unsigned>(std::lround(std::clamp(steps, 0.0, double(highest))));
}

channel_codes quantise_channels(int format, const channel_voltages& volts) {
    channel_codes codes{};
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        codes[std::size_t(i)] = quantise_channel(format, i, volts[std::size_t(i)]);
    }
    return codes;
}

record_bytes encode_record(int format, std::uint8_t counter, const channel_codes& codes, std::uint8_t fault_byte) {
    record_bytes bytes{};
    // Byte 0 tags the format; any format other than 1 is written as format 0.
    bytes[0] = static_cast<std::uint8_t>(format == 1 ? 1 : 0);
    write_record_counter(bytes.data(), counter);
    // Format 1 reports faults through the channel codes alone, so `fault_byte` is ignored there.
    if (format != 1) {
        write_fault_byte(bytes.data(), fault_byte);
    }
    const int layout = format == 1 ? 1 : 0;
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        write_channel_code(bytes.data(), layout, i, codes[std::size_t(i)]);
    }
    return bytes;
}

}  // namespace tavrix::sim
