// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Decoding of the two raw record formats: channel voltages, counter, fault
// bits and the good/bad answer.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "records/raw_record.hpp"
#include "support/float_checks.hpp"
#include "support/records.hpp"

namespace tavrix::test {
namespace {

constexpr double STEP = 5.0 / 16384.0;

bool decode(decoded_sample& sample, const std::array<std::uint8_t, 20>& bytes) {
    raw_record raw;
    std::memcpy(raw.bytes, bytes.data(), bytes.size());
    return decode_raw_record(raw, sample);
}

struct channel_case {
    int format;
    int channel;
    std::uint8_t low;
    std::uint8_t high;
    double volts;
    std::uint8_t faults;
    bool good;
};

TEST(RawRecord, ChannelBytesToVolts) {
    const channel_case cases[] = {
        {0, 0, 0x00, 0x40, -2.5, 0, true},
        {0, 0, 0x7F, 0x3F, 2.5 - STEP, 0, true},
        {0, 0, 0x01, 0x00, STEP, 0, true},
        {0, 5, 0xFF, 0xBF, 2.5 - STEP, 0, true},  // bit 7 of each byte is not part of the value
        {0, 7, 0x7F, 0x7F, -STEP, 0, true},       // no fault code in format 0; every channel signed
        {0, 3, 0x00, 0x40, -2.5, 0, true},
        {1, 3, 0x00, 0x40, 2.5, 0, true},  // unsigned in format 1
        {1, 0, 0x00, 0x40, -2.5, 0, true},
        {1, 4, 0x7E, 0x7F, 5.0 - 2 * STEP, 0, true},
        {1, 7, 0x7F, 0x7F, 5.0 - STEP, 0x80, true},  // channel 7 never makes a record bad
        {1, 2, 0x7F, 0x7F, -STEP, 0x04, false},      // the value is stored all the same
        {1, 6, 0xFF, 0xFF, 5.0 - STEP, 0x40, false},
        {1, 0, 0x7F, 0x7F, -STEP, 0x01, false},
    };
    for (const channel_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " channel " << c.channel << std::hex
                                          << " bytes 0x" << int(c.low) << " 0x" << int(c.high));
        std::array<std::uint8_t, 20> bytes{};
        bytes[0] = static_cast<std::uint8_t>(c.format);
        const std::size_t first = c.format == 0 ? 4 : 3;
        bytes[first + 2 * std::size_t(c.channel)] = c.low;
        bytes[first + 2 * std::size_t(c.channel) + 1] = c.high;
        decoded_sample sample{};
        EXPECT_EQ(decode(sample, bytes), c.good);
        EXPECT_EQ(sample.volts[c.channel], float(c.volts));
        EXPECT_EQ(sample.channel_faults, c.faults);
        EXPECT_EQ(sample.counter_modulus, c.format == 0 ? 256 : 128);
    }
}

TEST(RawRecord, ChannelPositionsInBothFormats) {
    // Channel i carries i + 1 steps in its low byte and 2 in its high byte.
    for (const int format : {0, 1}) {
        SCOPED_TRACE(format);
        std::array<std::uint8_t, 20> bytes{};
        bytes[0] = static_cast<std::uint8_t>(format);
        const std::size_t first = format == 0 ? 4 : 3;
        for (std::size_t i = 0; i < 8; ++i) {
            bytes[first + 2 * i] = static_cast<std::uint8_t>(i + 1);
            bytes[first + 2 * i + 1] = 2;
        }
        decoded_sample sample{};
        ASSERT_TRUE(decode(sample, bytes));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(sample.volts[i], float((256 + i + 1) * STEP)) << "channel " << i;
        }
    }
}

TEST(RawRecord, EveryCodeIsExactInVolts) {
    for (unsigned n = 0; n < 16384; ++n) {
        const double signed_steps = n < 8192 ? double(n) : double(n) - 16384.0;
        ASSERT_EQ(channel_volts(n, true), float(signed_steps * STEP)) << n;
        ASSERT_EQ(channel_volts(n, false), float(double(n) * STEP)) << n;
        ASSERT_EQ(double(channel_volts(n, false)), double(n) * STEP) << "not exact at " << n;
    }
}

struct header_case {
    const char* name;
    std::uint8_t byte0, byte1, byte2, byte3;
    std::uint8_t counter;
    std::uint8_t faults;
    bool good;
};

TEST(RawRecord, CounterAndFaultBytes) {
    const header_case cases[] = {
        {"format 0, counter bit 0 in byte 0", 0xC0, 0x00, 0, 0, 1, 0, true},
        {"format 0, counter 255", 0x40, 0x7F, 0, 0, 255, 0, true},
        {"format 0, bit 7 of byte 1 not read", 0x00, 0xFF, 0, 0, 254, 0, true},
        {"format 0, fault 0x80 alone is good", 0x00, 0x00, 0x00, 0x40, 0, 0x80, true},
        {"format 0, fault 0x01 from byte 2", 0x00, 0x00, 0x40, 0x00, 0, 0x01, false},
        {"format 0, fault bits 1..7 from byte 3", 0x00, 0x00, 0x00, 0x3F, 0, 0x7E, false},
        {"format 0, bits 0..5 and 7 of byte 2 not read", 0x00, 0x00, 0xBF, 0x80, 0, 0x00, true},
        {"format 1 with bits 6 and 7 of byte 0 set", 0xC1, 0x05, 0, 0, 5, 0, true},
        {"format 1, the whole counter byte", 0x01, 0xC8, 0xFF, 0xFF, 200, 0, true},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 20> bytes{};
        bytes[0] = c.byte0;
        bytes[1] = c.byte1;
        bytes[2] = c.byte2;
        // In format 1 byte 3 is channel 0's low byte; with its high byte 0 it
        // never reaches the fault code.
        bytes[3] = c.byte3;
        decoded_sample sample{};
        EXPECT_EQ(decode(sample, bytes), c.good);
        EXPECT_EQ(sample.sample_counter, c.counter);
        EXPECT_EQ(sample.channel_faults, c.faults);
    }
}

TEST(RawRecord, FormatOneIgnoresByteTwoAndByteNineteen) {
    const channel_codes n = {1, 2, 3, 4, 5, 6, 7, 8};
    raw_bytes plain = format1_record(9, n);
    raw_bytes noisy = plain;
    noisy[2] = 0xFF;
    noisy[19] = 0xFF;
    decoded_sample a{};
    decoded_sample b{};
    EXPECT_TRUE(decode(a, plain));
    EXPECT_TRUE(decode(b, noisy));
    EXPECT_TRUE(same_floats(a.volts, b.volts, 8));
}

TEST(RawRecord, UnknownFormatDecodesNothingAndIsGood) {
    for (const std::uint8_t byte0 : std::initializer_list<std::uint8_t>{0x02, 0x3F, 0x82, 0xFF}) {
        SCOPED_TRACE(int(byte0));
        decoded_sample sample{};
        // The last decoded record was bad (fault on channel 1).
        ASSERT_FALSE(decode(sample, format0_record(17, {100, 200, 300, 400, 500, 600, 700, 800}, 0x02)));
        const decoded_sample before = sample;
        std::array<std::uint8_t, 20> bytes;
        bytes.fill(0x55);
        bytes[0] = byte0;
        EXPECT_TRUE(decode(sample, bytes));
        EXPECT_EQ(sample.sample_counter, before.sample_counter);
        EXPECT_EQ(sample.channel_faults, before.channel_faults);
        EXPECT_EQ(sample.counter_modulus, before.counter_modulus);
        EXPECT_TRUE(same_floats(before.volts, sample.volts, 8));
    }
}

// What a writer puts into a record reads back the same: the simulator and the
// emulator write headers, fault bytes and channels through these, the
// library and the framer read them.
TEST(RawRecord, WrittenFieldsReadBack) {
    for (const int format : {0, 1}) {
        SCOPED_TRACE(format);
        raw_record raw{};
        raw.bytes[0] = static_cast<std::uint8_t>(format);
        const unsigned modulus = format == 0 ? 256u : 128u;
        for (unsigned counter = 0; counter < modulus; ++counter) {
            write_record_counter(raw.bytes, counter);
            const record_counter read = read_record_counter(raw);
            ASSERT_EQ(read.sample_counter, counter);
            ASSERT_EQ(read.format, format);
            ASSERT_TRUE(unit_sends(read));
        }
        for (const unsigned code : {0u, 1u, 127u, 128u, 8191u, 8192u, CHANNEL_FAULT_CODE}) {
            for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                write_channel_code(raw.bytes, format, channel, code);
                ASSERT_EQ(read_channel_code(raw.bytes, format, channel), code) << "channel " << channel;
            }
        }
        // Writing the channels left the header alone.
        EXPECT_EQ(read_record_counter(raw).sample_counter, modulus - 1);
    }
    raw_record raw{};
    for (const unsigned faults : {0x00u, 0x01u, 0x80u, 0xFFu}) {
        write_fault_byte(raw.bytes, std::uint8_t(faults));
        decoded_sample sample{};
        decode_raw_record(raw, sample);
        EXPECT_EQ(sample.channel_faults, faults);
    }
}

// Format 1's counter byte is read whole, as the library takes it; only
// 0..127 is a counter the unit sends.
TEST(RawRecord, CountersTheUnitSends) {
    struct header_case {
        std::uint8_t byte0, byte1;
        bool sent;
    };
    const header_case cases[] = {
        {0x00, 0x00, true}, {0xC0, 0x7F, true},  {0x40, 0xFF, true},  // format 0: every byte pair
        {0x01, 0x7F, true}, {0x01, 0x80, false}, {0x41, 0xC8, false}, {0x02, 0x00, false},
    };
    for (const header_case& c : cases) {
        raw_record raw{};
        raw.bytes[0] = c.byte0;
        raw.bytes[1] = c.byte1;
        EXPECT_EQ(unit_sends(read_record_counter(raw)), c.sent) << std::hex << int(c.byte0) << " " << int(c.byte1);
    }
}

}  // namespace
}  // namespace tavrix::test
