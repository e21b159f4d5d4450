// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "records/raw_record.hpp"

#include "records/record_clock.hpp"

namespace tavrix {

namespace {

// Bit 6 carries the counter's low bit in byte 0 (format 0) and the fault byte's bit 0 in byte 2.
// RECORD_FORMAT_MASK leaves bit 6 out, so the counter bit never changes the format read.
constexpr std::uint8_t BIT6 = 0x40;
// Channel 7 (accelerometer z) never makes a record bad.
constexpr std::uint8_t BAD_FAULTS = 0x7F;
// n * 4 is a 16-bit word with n in its top 14 bits.
constexpr double VOLTS_PER_WORD_STEP = CHANNEL_FULL_SCALE_VOLTS / (CHANNEL_CODE_STEPS * 4.0);
static_assert(VOLTS_PER_WORD_STEP == 5.0 / 65536.0);

unsigned bit6(std::uint8_t byte) { return (byte >> 6) & 1u; }

int record_format(const std::uint8_t* bytes) { return bytes[0] & RECORD_FORMAT_MASK; }

}  // namespace

float channel_volts(unsigned n, bool is_signed) {
    const std::uint16_t word = static_cast<std::uint16_t>(n * 4u);
    const double value = is_signed ? double(static_cast<std::int16_t>(word)) : double(word);
    return static_cast<float>(value * VOLTS_PER_WORD_STEP);
}

record_counter read_record_counter(const std::uint8_t* bytes) {
    switch (record_format(bytes)) {
        case 0:
            // Example: byte 1 = 0x05 with bit 6 of byte 0 set gives 5 * 2 + 1 = 11; the result
            // spans 0..255, format 0's whole modulus.
            return {true, static_cast<std::uint8_t>((bytes[1] & LOW_SEVEN_BITS) * 2u + bit6(bytes[0])),
                    FORMAT0_COUNTER_MODULUS, 0};
        case 1:
            // All eight bits are taken, so 128..255 can come back though the modulus is 128;
            // unit_sends sorts those out.
            return {true, bytes[1], FORMAT1_COUNTER_MODULUS, 1};
        default:
            return {false, 0, 0, -1};
    }
}

record_counter read_record_counter(const raw_record& raw) { return read_record_counter(raw.bytes); }

void write_record_counter(std::uint8_t* bytes, unsigned counter) {
    const int format = record_format(bytes);
    if (format == 1) {
        bytes[1] = static_cast<std::uint8_t>(counter);
    } else if (format == 0) {
        // Counter 11 puts 1 into bit 6 of byte 0 and 5 into the low seven bits of byte 1, the
        // inverse of read_record_counter; byte 0's other bits and bit 7 of byte 1 are kept.
        bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~unsigned(BIT6)) | ((counter & 1u) << 6));
        bytes[1] =
            static_cast<std::uint8_t>((bytes[1] & ~unsigned(LOW_SEVEN_BITS)) | ((counter >> 1) & LOW_SEVEN_BITS));
    }
}

std::uint8_t read_fault_byte(const std::uint8_t* bytes) {
    return static_cast<std::uint8_t>((bytes[3] & LOW_SEVEN_BITS) * 2u + bit6(bytes[2]));
}

void write_fault_byte(std::uint8_t* bytes, std::uint8_t faults) {
    bytes[2] = static_cast<std::uint8_t>((bytes[2] & ~unsigned(BIT6)) | ((faults & 1u) << 6));
    bytes[3] = static_cast<std::uint8_t>((bytes[3] & ~unsigned(LOW_SEVEN_BITS)) | (faults >> 1));
}

bool decode_raw_record(const raw_record& raw, decoded_sample& sample) {
    const record_counter counter = read_record_counter(raw);
    if (!counter.known) {
        // Answers true without writing into sample, so sample keeps the last decoded record's
        // values.
        return true;
    }
    sample.counter_modulus = counter.counter_modulus;
    sample.sample_counter = counter.sample_counter;
    if (counter.format == 0) {
        sample.channel_faults = read_fault_byte(raw.bytes);
    } else {
        sample.channel_faults = 0;
    }
    for (int i = 0; i < CHANNEL_COUNT; ++i) {
        const unsigned n = read_channel_code(raw.bytes, counter.format, i);
        // Format 1 has no fault byte: an all-ones code marks the channel faulty, and its voltage
        // is still stored.
        if (counter.format == 1 && n == CHANNEL_FAULT_CODE) {
            sample.channel_faults = static_cast<std::uint8_t>(sample.channel_faults | (1u << i));
        }
        sample.volts[i] = channel_volts(n, channel_is_signed(counter.format, i));
    }
    // Channel 7's bit is masked off: faults 0x80 answer true, 0x01 answers false.
    return (sample.channel_faults & BAD_FAULTS) == 0;
}

}  // namespace tavrix
