// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The simulator's records and calibration record read back through the
// library's own decoding to what the simulator meant.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "api/library.hpp"
#include "records/raw_record.hpp"
#include "records/record_clock.hpp"
#include "sim/calibration_model.hpp"
#include "sim/record_encoding.hpp"
#include "support/float_checks.hpp"

namespace tavrix::sim {
namespace {

// One code step is 5 V spread over 16384 codes. So code 1 reads as about 0.000305 V, and the
// half-step tolerance below is about 0.00015 V.
constexpr double STEP = 5.0 / 16384.0;

struct quantise_case {
    int format;
    int channel;
    double volts;
    double expected;  // the voltage the code stands for
};

// The format-0 channels here read from -2.5 V to one step under 2.5 V, so 2.5 V and -3.0 V clamp
// to those ends. Format-1 channels 3 and 6 read as unsigned, so negative volts clamp to 0 there.
constexpr quantise_case QUANTISE[] = {
    {0, 0, 0.1234, 0.1234},
    {0, 5, -1.75, -1.75},
    {0, 7, 2.5, 2.5 - STEP},  // clamped
    {0, 3, -3.0, -2.5},
    {1, 1, -0.7, -0.7},
    {1, 4, 2.51, 2.51},
    {1, 6, 5.2, 5.0 - 2 * STEP},  // 16383 would read as a fault
    {1, 3, -0.2, 0.0},
    {1, 2, -STEP, 0.0},  // a signed -1 step is the fault code too
    {1, 2, -2 * STEP, -2 * STEP},
};

TEST(RecordEncoding, QuantisedChannelsReadBackWithinHalfAStep) {
    for (const quantise_case& c : QUANTISE) {
        const unsigned n = quantise_channel(c.format, c.channel, c.volts);
        // For format 0 the left side is 0, so only format-1 codes are checked against the fault
        // code.
        EXPECT_NE(c.format == 1 ? n : 0u, CHANNEL_FAULT_CODE);
        // channel_is_signed decides how a code is read, so the same code gives different volts on
        // a signed and an unsigned channel. The half-step tolerance holds only while
        // quantise_channel lands on the nearest code.
        EXPECT_NEAR(channel_volts(n, channel_is_signed(c.format, c.channel)), c.expected, STEP / 2)
            << "format " << c.format << ", channel " << c.channel << ", " << c.volts << " V";
    }
}

struct record_case {
    int format;
    std::uint8_t counter;
    std::uint8_t fault_byte;
    bool good;
};

constexpr record_case RECORDS[] = {
    {0, 0, 0, true},     {0, 1, 0, true},     {0, 254, 0, true}, {0, 255, 0x80, true},
    {0, 7, 0x01, false}, {0, 9, 0x40, false}, {1, 0, 0, true},   {1, 127, 0, true},
};

TEST(RecordEncoding, RecordsDecodeToTheirCounterChannelsAndFaults) {
    // The codes spread over the range: 8191 and 8192 straddle the middle, 16382 is the highest
    // code under the fault code, and 0 is the lowest.
    const channel_codes codes = {1, 8191, 8192, 16382, 0, 4321, 12345, 77};
    for (const record_case& c : RECORDS) {
        const record_bytes bytes = encode_record(c.format, c.counter, codes, c.fault_byte);
        raw_record raw;
        std::copy(bytes.begin(), bytes.end(), raw.bytes);
        decoded_sample sample{};
        // Counter, modulus and volts are still checked when the record decodes as bad, so the
        // decoder must fill the sample either way.
        EXPECT_EQ(decode_raw_record(raw, sample), c.good);
        EXPECT_EQ(sample.sample_counter, c.counter);
        EXPECT_EQ(sample.counter_modulus, counter_modulus(c.format));
        // Format 1 carries no channel-fault byte, so its faults come back as 0. Format 0 returns
        // the byte as encoded, 0x80 included, though here only 0x01 and 0x40 make the record bad.
        EXPECT_EQ(sample.channel_faults, c.format == 0 ? c.fault_byte : 0);
        for (int i = 0; i < CHANNEL_COUNT; ++i) {
            EXPECT_EQ(sample.volts[i], channel_volts(codes[std::size_t(i)], channel_is_signed(c.format, i)))
                << "channel " << i;
        }
    }
}

TEST(CalibrationModel, RecordLoadsIntoTheUnitBitForBit) {
    for (int format : {0, 1}) {
        const sensor_calibration cal = default_calibration(format);
        auto lib = std::make_unique<library_state>();
        EXPECT_EQ(library_caldata(*lib, 0, encode_calibration(cal).data()), 1);
        const unit_state& unit = lib->unit_table[0];
        EXPECT_TRUE(test::same_bits(cal.mag_offset, unit.calibration.mag_offset));
        EXPECT_TRUE(test::same_bits(cal.mag_matrix, unit.calibration.mag_matrix));
        EXPECT_TRUE(test::same_bits(cal.accel_offset, unit.calibration.accel_offset));
        EXPECT_TRUE(test::same_bits(cal.accel_matrix, unit.calibration.accel_matrix));
        // The gyro offset lands in the unit's conditioning bias, not in its calibration block.
        // library_caldata returns 1 when it takes the record.
        EXPECT_TRUE(test::same_bits(cal.gyro_offset, unit.conditioning.bias.gyro_bias));
        EXPECT_TRUE(test::same_bits(cal.gyro_scale, unit.calibration.gyro_scale));
    }
    // The second argument of encode_calibration shows up as its low byte at byte 2, so 0x1234
    // gives 0x34.
    EXPECT_EQ(encode_calibration(default_calibration(0), 0x1234)[2], 0x34);
}

}  // namespace
}  // namespace tavrix::sim
