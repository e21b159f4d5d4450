// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The host's 20-byte raw record and what decoding makes of it: the eight
// channel voltages, the device's sample counter and the fault bits. Needs no
// unit record, so any estimator can decode with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tavrixalg.h"

namespace tavrix {

constexpr std::size_t RAW_RECORD_BYTES = TAVRIX_RAW_RECORD_SIZE;
// A record's bytes as the tools pass them around.
using raw_record_bytes = std::array<std::uint8_t, RAW_RECORD_BYTES>;

struct raw_record {
    std::uint8_t bytes[RAW_RECORD_BYTES];
};
static_assert(sizeof(raw_record) == 20);

// Bits 0..5 of byte 0 name the record's format; 0 and 1 are known.
constexpr std::uint8_t RECORD_FORMAT_MASK = 0x3F;

// The eight channels in record order: the one map from channel to sensor
// axis and to the names the configuration uses. The accelerometer's y comes
// before its x.
//
// The two gyros keep the configuration's names: GYRO_X is the gyro that
// FLAG_GYRO_X switches and that calibration slot 0 scales, GYRO_Y the one of
// FLAG_GYRO_Y and slot 1. Physically, GYRO_X (channel 6) turns about the
// sensor's z axis and GYRO_Y (channel 5) about its y axis, which is how the
// Kalman estimator and the simulator name them (rate_z, rate_y). Both are
// right: the configuration's names are part of the host format and stay;
// the axes are what the geometry needs. The constants below say which.
enum channel : int {
    CHANNEL_MAG_X = 0,
    CHANNEL_MAG_Y = 1,
    CHANNEL_MAG_Z = 2,
    CHANNEL_ACCEL_Y = 3,
    CHANNEL_ACCEL_X = 4,
    CHANNEL_GYRO_Y = 5,
    CHANNEL_GYRO_X = 6,
    CHANNEL_ACCEL_Z = 7,
    CHANNEL_COUNT = 8,
};

// Every channel value is a 14-bit code carried seven bits per byte, low byte
// first; bit 7 of each byte is not part of it. A code counts 5 V in 16384
// steps. Format 1 knows a channel whose code is all ones as faulty.
constexpr unsigned CHANNEL_CODE_STEPS = 16384;
constexpr unsigned CHANNEL_FAULT_CODE = CHANNEL_CODE_STEPS - 1;
constexpr double CHANNEL_FULL_SCALE_VOLTS = 5.0;
constexpr std::uint8_t LOW_SEVEN_BITS = 0x7F;

// Where channel 0's low byte lies in a record of format 0 (after the counter
// and the fault byte) or format 1.
constexpr int first_channel_byte(int format) { return format == 0 ? 4 : 3; }

// Format 0 carries every channel signed; format 1 the magnetometers signed
// and the rest unsigned.
constexpr bool channel_is_signed(int format, int channel) { return format == 0 || channel <= CHANNEL_MAG_Z; }

// The 14-bit code of `channel` in a record of `format` (0 or 1).
constexpr unsigned read_channel_code(const std::uint8_t* bytes, int format, int channel) {
    const int low = first_channel_byte(format) + 2 * channel;
    return (bytes[low + 1] & LOW_SEVEN_BITS) * 128u + (bytes[low] & LOW_SEVEN_BITS);
}

// Writes `code` (below CHANNEL_CODE_STEPS) where read_channel_code reads it.
constexpr void write_channel_code(std::uint8_t* bytes, int format, int channel, unsigned code) {
    const int low = first_channel_byte(format) + 2 * channel;
    bytes[low] = static_cast<std::uint8_t>(code & LOW_SEVEN_BITS);
    bytes[low + 1] = static_cast<std::uint8_t>((code >> 7) & LOW_SEVEN_BITS);
}

// The sensor axis (0 x, 1 y, 2 z) each gyro channel turns about.
constexpr int GYRO_X_SENSOR_AXIS = 2;
constexpr int GYRO_Y_SENSOR_AXIS = 1;

// The latest decoded record. A record of an unknown format decodes nothing,
// so every field keeps the last decoded record's value.
struct decoded_sample {
    std::uint8_t sample_counter;
    std::uint8_t channel_faults;
    // Element i is channel i.
    float volts[CHANNEL_COUNT];
    // 256 for format 0, 128 for format 1; 0 until a record of either is decoded.
    std::int32_t counter_modulus;
};

// The sample counter a record carries, read from its bytes alone: in format
// 0 seven bits of byte 1 above bit 6 of byte 0, in format 1 the whole of
// byte 1.
struct record_counter {
    bool known;  // false for a record of an unknown format
    std::uint8_t sample_counter;
    std::int32_t counter_modulus;
    int format;  // 0 or 1; -1 when not known
};
record_counter read_record_counter(const std::uint8_t* bytes);
record_counter read_record_counter(const raw_record& raw);

// Whether the counter is one the unit sends. The library takes format 1's
// whole byte as the counter, but the unit counts only 0..127 there: a larger
// byte is no record of the unit's, which is what finding records in a stream
// needs to know.
constexpr bool unit_sends(const record_counter& counter) {
    return counter.known && counter.sample_counter < counter.counter_modulus;
}

// Writes `counter` (below the format's modulus) into a record of format 0 or
// 1, the other bits as they were; a record of another format is left.
void write_record_counter(std::uint8_t* bytes, unsigned counter);
// Format 0's fault byte (bit i: channel i faulty): bit 6 of byte 2 below
// seven bits of byte 3.
std::uint8_t read_fault_byte(const std::uint8_t* bytes);
void write_fault_byte(std::uint8_t* bytes, std::uint8_t faults);

// Decodes `raw` into `sample`. Answers false for a record with a fault on
// channels 0..6. A record of an unknown format decodes nothing and is good.
bool decode_raw_record(const raw_record& raw, decoded_sample& sample);

// The voltage of a 14-bit channel value n: n in the top 14 bits of a 16-bit
// word, read signed or unsigned, times 5 / 65536.
float channel_volts(unsigned n, bool is_signed);

}  // namespace tavrix
