#include "records/raw_record.hpp"

#include "records/record_clock.hpp"

namespace tavrix {

namespace {

constexpr std::uint8_t FORMAT_MASK = 0x3F;
constexpr std::uint8_t LOW7 = 0x7F;
constexpr unsigned FAULT_CODE = 16383;
// Channel 7 (accelerometer z) never makes a record bad.
constexpr std::uint8_t BAD_FAULTS = 0x7F;

unsigned channel_value(const raw_record& raw, int low_byte) {
    return (raw.bytes[low_byte + 1] & LOW7) * 128u + (raw.bytes[low_byte] & LOW7);
}

unsigned bit6(std::uint8_t byte) { return (byte >> 6) & 1u; }

std::uint8_t record_format(const raw_record& raw) { return raw.bytes[0] & FORMAT_MASK; }

}  // namespace

float channel_volts(unsigned n, bool is_signed) {
    const std::uint16_t word = static_cast<std::uint16_t>(n * 4u);
    const double value = is_signed ? double(static_cast<std::int16_t>(word)) : double(word);
    return static_cast<float>(value * (5.0 / 65536.0));
}

record_counter read_record_counter(const raw_record& raw) {
    switch (record_format(raw)) {
        case 0:
            return {true, static_cast<std::uint8_t>((raw.bytes[1] & LOW7) * 2u + bit6(raw.bytes[0])),
                    FORMAT0_COUNTER_MODULUS};
        case 1:
            return {true, raw.bytes[1], FORMAT1_COUNTER_MODULUS};
        default:
            return {false, 0, 0};
    }
}

bool decode_raw_record(const raw_record& raw, decoded_sample& sample) {
    const record_counter counter = read_record_counter(raw);
    if (!counter.known) {
        return true;
    }
    sample.counter_modulus = counter.counter_modulus;
    sample.sample_counter = counter.sample_counter;
    if (record_format(raw) == 0) {
        sample.channel_faults = static_cast<std::uint8_t>((raw.bytes[3] & LOW7) * 2u + bit6(raw.bytes[2]));
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            sample.volts[i] = channel_volts(channel_value(raw, 4 + 2 * i), true);
        }
    } else {
        sample.channel_faults = 0;
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            const unsigned n = channel_value(raw, 3 + 2 * i);
            if (n == FAULT_CODE) {
                sample.channel_faults = static_cast<std::uint8_t>(sample.channel_faults | (1u << i));
            }
            // Format 1 carries the magnetometers signed, the rest unsigned.
            sample.volts[i] = channel_volts(n, i <= CHANNEL_MAG_Z);
        }
    }
    return (sample.channel_faults & BAD_FAULTS) == 0;
}

}  // namespace tavrix
