// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Byte-level builders for the records a host hands to the library: raw sample
// records in both formats, the 336-byte calibration record and the 20-byte
// configuration block, over the simulator's encoders. Shared by every test
// that drives the library.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "api/library.hpp"
#include "api/unit_records.hpp"
#include "records/config_block.hpp"
#include "records/raw_record.hpp"
#include "sim/calibration_model.hpp"
#include "sim/record_encoding.hpp"

namespace tavrix::test {

// Flags with both gyros on.
inline constexpr std::uint8_t BOTH_GYROS = FLAG_GYRO_X | FLAG_GYRO_Y;

using raw_bytes = sim::record_bytes;
using cal_bytes = sim::cal_bytes;
using result_bytes = std::array<std::uint8_t, TAVRIX_RESULT_SIZE>;

// Eight 14-bit channel values n (0..16383), in channel order.
using channel_codes = sim::channel_codes;

// The 14-bit code of a voltage, rounded to the nearest step (5 / 16384 V)
// and clamped to the channel's range; an unsigned channel stops one step
// short of the format-1 fault code.
unsigned volts_code(double volts, bool is_signed);

// The eight channel voltages of a unit measuring `gravity` and `field` in
// sensor axes (volts through the identity calibration), each in its channel.
std::array<double, CHANNEL_COUNT> channel_voltages(const vec3& gravity, const vec3& field, double gyro_x_volts = 0.0,
                                                   double gyro_y_volts = 0.0);

// The codes of eight channel voltages for a record of the given format
// (0: every channel signed; 1: channels 3..7 unsigned).
channel_codes codes_for_volts(const std::array<double, 8>& volts, int format);

// A level unit at rest, in format 0: magnetic field (0.2, 0, 0.3) V along
// north and down, gravity 1 V on accelerometer z, both gyros at 0 V. With
// identity_calibration() this is a plain, well-conditioned pose.
channel_codes level_codes();

// Format 0: counter 0..255, fault byte with bit i for channel i.
raw_bytes format0_record(std::uint8_t counter, const channel_codes& n, std::uint8_t faults = 0);
// Format 1: the counter takes the whole byte 1; a channel at 16383 is faulted.
raw_bytes format1_record(std::uint8_t counter, const channel_codes& n);

// The calibration values a record carries, laid out as the library reads them.
struct calibration_values {
    std::uint16_t marker = cal_layout::VALID_MARKER;
    vec3 mag_offset{};
    mat3 mag_matrix{};
    vec3 accel_offset{};
    mat3 accel_matrix{};
    vec3 gyro_offset{};
    mat3 gyro_matrix{};
};

// Zero offsets, identity magnetometer and accelerometer matrices, gyro matrix
// diagonal = gyro_scale.
calibration_values identity_calibration(float gyro_scale = 1.0f);
mat3 identity_mat3();

// Every byte the library does not read is filled with `filler` so that a
// stray read shows up.
cal_bytes calibration_record(const calibration_values& cal, std::uint8_t filler = 0);

// A configuration block; bytes 0..4 are left 0 (setconfig does not read them).
unit_config config_block(std::uint8_t flags, std::uint8_t output_mode, std::uint8_t smoothing_level,
                         std::array<std::int16_t, 3> reference_angles = {},
                         std::array<std::int16_t, 3> alignment_angles = {});

// flags with the gyro write pattern in bits 5..7, so setconfig takes bits 0..1.
constexpr std::uint8_t with_gyro_write(std::uint8_t flags) {
    return static_cast<std::uint8_t>((flags & 0x1F) | (GYRO_WRITE_PATTERN << 5));
}

// Loads `cal` into the unit and feeds format-0 records with counters
// first_counter, first_counter + 1, ... until the unit answers its first
// result (the 50th good record). Returns the counter of the last record fed.
std::uint8_t start_unit(library_state& lib, int unit, const calibration_values& cal, const channel_codes& n,
                        std::uint8_t first_counter = 0);

// A library instance as the process has it at load: every byte zero.
std::unique_ptr<library_state> fresh_library();

// The unit's configuration block as getconfig hands it out (which clears a
// pending error_code).
unit_config read_config(library_state& lib, int unit);

// The object representation, for "nothing else changed" comparisons.
template <class T>
std::vector<std::uint8_t> bytes_of(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

}  // namespace tavrix::test
