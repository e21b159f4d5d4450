// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// 14-bit quantisation of the simulated voltages, written into the two raw
// record formats whose layout records/raw_record.hpp holds.
#pragma once

#include <array>
#include <cstdint>

#include "records/raw_record.hpp"
#include "sim/sensor_model.hpp"

namespace tavrix::sim {

using record_bytes = raw_record_bytes;
using channel_codes = std::array<unsigned, CHANNEL_COUNT>;

// The nearest 14-bit code, clamped to the channel's range. Format 1 knows a
// channel at CHANNEL_FAULT_CODE as faulty, so a measurement never produces
// that code: a signed channel one step below zero reads zero instead, an
// unsigned one at full scale one step lower.
unsigned quantise_channel(int format, int channel, double volts);
channel_codes quantise_channels(int format, const channel_voltages& volts);

// `fault_byte` is carried by format 0 only (bit i: channel i faulty).
record_bytes encode_record(int format, std::uint8_t counter, const channel_codes& codes, std::uint8_t fault_byte = 0);

}  // namespace tavrix::sim
