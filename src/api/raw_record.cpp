/*
 * Decodes one unit's raw record into eight channel voltages, a sample counter with its modulus and
 * a channel-fault mask, and says whether the record may be used. The low six bits of byte 0 choose
 * between two layouts. channel_value joins two 7-bit bytes into a 14-bit number, and channel_volts
 * scales that number to volts.
 */
#include "api/raw_record.hpp"

#include <cstdint>

namespace tavrix {

namespace {

constexpr std::uint8_t FORMAT_MASK = 0x3F;
constexpr std::uint8_t LOW7 = 0x7F;
constexpr unsigned FAULT_CODE = 16383;
// Channel 7 (accelerometer z) never makes a record bad.
constexpr std::uint8_t BAD_FAULTS = 0x7F;

// Bit 7 of both bytes is dropped. For example, a high byte of 0x01 and a low byte of 0x05 give
// 1*128 + 5 = 133, and the largest possible value is 16383.
unsigned channel_value(const raw_record& raw, int low_byte) {
    return (raw.bytes[low_byte + 1] & LOW7) * 128u + (raw.bytes[low_byte] & LOW7);
}

unsigned bit6(std::uint8_t byte) { return (byte >> 6) & 1u; }

}  // namespace

float channel_volts(unsigned n, bool is_signed) {
    // Multiplying by 4 puts the 14 bits at the top of a 16-bit word. For n = 8192 the word is
    // 0x8000, which reads signed as -32768 (-2.5 V) or unsigned as 32768 (2.5 V).
    const std::uint16_t word = static_cast<std::uint16_t>(n * 4u);
    const double value = is_signed ? double(static_cast<std::int16_t>(word)) : double(word);
    return static_cast<float>(value * (5.0 / 65536.0));
}

bool decode_raw_record(unit_state& unit) {
    const raw_record& raw = unit.raw;
    const std::uint8_t format = raw.bytes[0] & FORMAT_MASK;

    if (format == 0) {
        unit.counter_modulus = 256;
        // The counter's upper seven bits come from byte 1 and its lowest bit from bit 6 of byte 0,
        // giving 0..255.
        unit.sample_counter = static_cast<std::uint8_t>((raw.bytes[1] & LOW7) * 2u + bit6(raw.bytes[0]));
        unit.channel_faults = static_cast<std::uint8_t>((raw.bytes[3] & LOW7) * 2u + bit6(raw.bytes[2]));
        for (int i = 0; i < 8; ++i) {
            unit.volts[i] = channel_volts(channel_value(raw, 4 + 2 * i), true);
        }
    } else if (format == 1) {
        unit.counter_modulus = 128;
        // Byte 1 is taken whole, so the counter can exceed the modulus of 128.
        unit.sample_counter = raw.bytes[1];
        unit.channel_faults = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned n = channel_value(raw, 3 + 2 * i);
            if (n == FAULT_CODE) {
                unit.channel_faults = static_cast<std::uint8_t>(unit.channel_faults | (1u << i));
            }
            // In this format only channels 0..2 are read as signed.
            unit.volts[i] = channel_volts(n, i < 3);
        }
    } else {
        return true;
    }
    return (unit.channel_faults & BAD_FAULTS) == 0;
}

}  // namespace tavrix
