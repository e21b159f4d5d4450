// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// 14-bit quantisation and the two 20-byte raw record formats.
#pragma once

#include <array>
#include <cstdint>

#include "sim/sensor_model.hpp"

namespace tavrix::sim {

constexpr int RAW_RECORD_BYTES = 20;
using record_bytes = std::array<std::uint8_t, RAW_RECORD_BYTES>;
using channel_codes = std::array<unsigned, 8>;

constexpr unsigned FAULT_CODE = 16383;

// Format 0 carries every channel signed; format 1 channels 3..7 unsigned.
bool channel_is_signed(int format, int channel);

// The nearest 14-bit code, clamped to the channel's range. Format 1 knows a
// channel at 16383 as faulty, so a measurement never produces that code: a
// signed channel one step below zero reads zero instead, an unsigned one at
// full scale one step lower.
unsigned quantise_channel(int format, int channel, double volts);
channel_codes quantise_channels(int format, const channel_voltages& volts);

// `fault_byte` is carried by format 0 only (bit i: channel i faulty).
record_bytes encode_record(int format, std::uint8_t counter, const channel_codes& codes, std::uint8_t fault_byte = 0);

// Counters run 0..255 in format 0 and 0..127 in format 1.
unsigned counter_modulus(int format);

// Writes COUNTER (below the format's modulus) into a record of format 0 or 1
// in place, the other bits as they were; a record of another format is left.
void set_record_counter(std::uint8_t* record, unsigned counter);

}  // namespace tavrix::sim
