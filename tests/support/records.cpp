// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "support/records.hpp"

#include <cstring>

#include "api/update_cycle.hpp"

namespace tavrix::test {

namespace {

// The byte ranges of the calibration record that the library reads.
struct byte_range {
    // A range covers [first, first + size).
    std::size_t first;
    std::size_t size;
};
// Four ranges: the 2-byte marker, plus a 48-byte block starting at each of the magnetometer,
// accelerometer and gyro offsets. calibration_record overwrites every byte outside them.
constexpr byte_range CAL_READ[] = {
    {cal_layout::MARKER, 2},
    {cal_layout::MAG_OFFSET, 48},
    {cal_layout::ACCEL_OFFSET, 48},
    {cal_layout::GYRO_OFFSET, 48},
};

// Linear scan over CAL_READ. For example, MARKER + 1 counts as read, while MARKER + 2 counts only
// if another range covers it.
bool read_by_library(std::size_t offset) {
    for (const byte_range& range : CAL_READ) {
        if (offset >= range.first && offset < range.first + range.size) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Both branches go through quantise_channel with a fixed format and channel. Format 0 channel 0
// stands for any signed channel, and format 1 channel 3 stands for an unsigned one.
unsigned volts_code(double volts, bool is_signed) {
    // Format 0 carries every channel signed; format 1 channel 3 is unsigned.
    return is_signed ? sim::quantise_channel(0, 0, volts) : sim::quantise_channel(1, 3, volts);
}

channel_codes codes_for_volts(const std::array<double, 8>& volts, int format) {
    return sim::quantise_channels(format, volts);
}

std::array<double, CHANNEL_COUNT> channel_voltages(const vec3& gravity, const vec3& field, double gyro_x_volts,
                                                   double gyro_y_volts) {
    std::array<double, CHANNEL_COUNT> volts{};
    volts[CHANNEL_MAG_X] = field[0];
    volts[CHANNEL_MAG_Y] = field[1];
    volts[CHANNEL_MAG_Z] = field[2];
    volts[CHANNEL_ACCEL_X] = gravity[0];
    volts[CHANNEL_ACCEL_Y] = gravity[1];
    volts[CHANNEL_ACCEL_Z] = gravity[2];
    volts[CHANNEL_GYRO_X] = gyro_x_volts;
    volts[CHANNEL_GYRO_Y] = gyro_y_volts;
    return volts;
}

// Gravity (0, 0, 1) and field (0.2, 0, 0.3), with both gyro voltages left at their default 0 V,
// quantised as format 0.
channel_codes level_codes() { return codes_for_volts(channel_voltages(vec3{{0, 0, 1}}, vec3{{0.2f, 0, 0.3f}}), 0); }

raw_bytes format0_record(std::uint8_t counter, const channel_codes& n, std::uint8_t faults) {
    return sim::encode_record(0, counter, n, faults);
}

raw_bytes format1_record(std::uint8_t counter, const channel_codes& n) { return sim::encode_record(1, counter, n); }

mat3 identity_mat3() {
    mat3 m;
    mat3_identity(m);
    return m;
}

calibration_values identity_calibration(float gyro_scale) {
    calibration_values cal;
    cal.mag_matrix = identity_mat3();
    cal.accel_matrix = identity_mat3();
    // The diagonal sits at indices 0, 4 and 8, and every other gyro element is zero.
    cal.gyro_matrix = mat3{{gyro_scale, 0, 0, 0, gyro_scale, 0, 0, 0, gyro_scale}};
    return cal;
}

cal_bytes calibration_record(const calibration_values& cal, std::uint8_t filler) {
    // The simulator's calibration takes only three gyro values, read from the diagonal (indices 0,
    // 4, 8) of the nine-element gyro matrix.
    const sim::sensor_calibration sensors{
        cal.mag_offset,   cal.mag_matrix,  cal.accel_offset,
        cal.accel_matrix, cal.gyro_offset, {{cal.gyro_matrix[0], cal.gyro_matrix[4], cal.gyro_matrix[8]}}};
    cal_bytes bytes = sim::encode_calibration(sensors, cal.marker);
    // The off-diagonal gyro elements are carried too, so that a test can show
    // they are never used. Records are little-endian, like every host.
    std::memcpy(&bytes[cal_layout::GYRO_MATRIX], cal.gyro_matrix.m, sizeof cal.gyro_matrix.m);
    // The filler pass runs last, so it overwrites whatever the encoder or the memcpy wrote outside
    // CAL_READ. With filler 0, those bytes read as zero.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!read_by_library(i)) {
            bytes[i] = filler;
        }
    }
    return bytes;
}

unit_config config_block(std::uint8_t flags, std::uint8_t output_mode, std::uint8_t smoothing_level,
                         std::array<std::int16_t, 3> reference_angles, std::array<std::int16_t, 3> alignment_angles) {
    // Value-initialised, so every field not set below stays zero.
    unit_config config{};
    config.flags = flags;
    config.output_mode = output_mode;
    config.smoothing_level = smoothing_level;
    for (std::size_t i = 0; i < 3; ++i) {
        config.reference_angles[i] = reference_angles[i];
        config.alignment_angles[i] = alignment_angles[i];
    }
    return config;
}

std::uint8_t start_unit(library_state& lib, int unit, const calibration_values& cal, const channel_codes& n,
                        std::uint8_t first_counter) {
    const cal_bytes record = calibration_record(cal);
    library_caldata(lib, unit, record.data());
    std::uint8_t counter = first_counter;
    result_bytes result{};
    // Feeds exactly START_RECORDS records whatever library_compute answers, each with counter
    // first_counter + i cut to 8 bits. The returned counter is therefore (first_counter +
    // START_RECORDS − 1) mod 256; with a first counter of 250 and 50 records, that is 43.
    for (int i = 0; i < START_RECORDS; ++i) {
        counter = static_cast<std::uint8_t>(first_counter + i);
        const raw_bytes raw = format0_record(counter, n);
        library_compute(lib, unit, raw.data(), result.data());
    }
    return counter;
}

std::unique_ptr<library_state> fresh_library() { return std::make_unique<library_state>(); }

unit_config read_config(library_state& lib, int unit) {
    unit_config config{};
    library_getconfig(lib, unit, &config);
    return config;
}

}  // namespace tavrix::test
