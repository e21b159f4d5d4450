// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "support/simulated_host.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace tavrix::test {

namespace {

// Fixed-point scales: an int16 of 32767 means an angle of 3.1415926 rad, or a matrix or quaternion
// element of 1.0.
constexpr double ANGLE_UNIT = 3.1415926 / 32767.0;
constexpr double MATRIX_UNIT = 1.0 / 32767.0;

// Value `index` sits in bytes 2*index (low) and 2*index+1 (high), read as an int16. For example,
// 0xFF, 0x7F gives 32767 and 0x00, 0x80 gives −32768 before scaling.
double fixed_value(const host_result& r, int index, double unit) {
    const auto raw = static_cast<std::uint16_t>(r[std::size_t(2 * index)] | r[std::size_t(2 * index + 1)] << 8);
    return double(static_cast<std::int16_t>(raw)) * unit;
}

// Value `index` occupies bytes 4*index to 4*index+3, least significant first. The loop shifts them
// in from byte 3 down to byte 0, then bit_casts the 32 bits to a float.
double float_value(const host_result& r, int index) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) {
        bits = bits << 8 | r[std::size_t(4 * index + b)];
    }
    return double(std::bit_cast<float>(bits));
}

// With float output, `unit` is ignored because the result already holds the value.
double value(const host_result& r, int index, bool float_output, double unit) {
    return float_output ? float_value(r, index) : fixed_value(r, index, unit);
}

}  // namespace

int load_calibration(simulated_host& host, const sim::cal_bytes& cal) {
    return library_caldata(*host.lib, host.unit, cal.data());
}

int configure(simulated_host& host, std::uint8_t flags, std::uint8_t output_mode, std::uint8_t smoothing_level) {
    unit_config config{};
    // Bits 0..4 come from flags and bits 5..7 carry GYRO_WRITE_PATTERN, the same bits
    // records.hpp's with_gyro_write builds.
    config.flags = static_cast<std::uint8_t>((flags & 0x1F) | (GYRO_WRITE_PATTERN << 5));
    config.output_mode = output_mode;
    config.smoothing_level = smoothing_level;
    return library_setconfig(*host.lib, host.unit, &config);
}

std::optional<host_result> feed(simulated_host& host, const sim::record_bytes& record) {
    host_result result{};
    // Any answer other than 1 yields nullopt, whether the unit is starting up or answered
    // something else.
    if (library_compute(*host.lib, host.unit, record.data(), result.data()) != 1) {
        return std::nullopt;
    }
    return result;
}

sim::record_bytes pose_record(const sim::sensor_calibration& cal, int format, std::uint8_t counter,
                              const sim::pose& orientation, const sim::body_rates& rates) {
    const sim::channel_voltages volts = sim::pose_voltages(cal, sim::field_model{}, orientation, rates);
    return sim::encode_record(format, counter, sim::quantise_channels(format, volts));
}

std::optional<host_result> feed_pose(simulated_host& host, const sim::pose& orientation, const sim::body_rates& rates) {
    // sample keeps counting without wrapping. The record counter is sample modulo
    // counter_modulus(format), so each format wraps at its own modulus.
    const auto counter = static_cast<std::uint8_t>(host.sample++ % tavrix::counter_modulus(host.format));
    return feed(host, pose_record(host.cal, host.format, counter, orientation, rates));
}

host_result start_at(simulated_host& host, const sim::pose& orientation, std::uint8_t flags, std::uint8_t output_mode) {
    // Stores the calibration in host.cal, so later feed_pose records are built from the same
    // calibration that is loaded here.
    host.cal = sim::default_calibration(host.format);
    load_calibration(host, sim::encode_calibration(host.cal));
    configure(host, flags, output_mode);
    // Start-up takes 50 good records.
    for (int i = 0; i < 100; ++i) {
        if (const auto result = feed_pose(host, orientation)) {
            return *result;
        }
    }
    // Marks the test failed but lets it continue with an all-zero result.
    ADD_FAILURE() << "the unit gave no result in 100 records";
    return {};
}

void PrintTo(const result_form& form, std::ostream* os) {
    // Modes up to TAVRIX_OUTPUT_QUATERNION index the table directly; any larger mode prints "?".
    static constexpr const char* MODES[] = {"?", "angles", "matrix", "quaternion"};
    *os << MODES[form.output_mode <= TAVRIX_OUTPUT_QUATERNION ? form.output_mode : 0]
        << (form.float_output ? " in floats" : " in fixed point");
}

sim::pose result_angles(const host_result& result, bool float_output) {
    return {value(result, 0, float_output, ANGLE_UNIT), value(result, 1, float_output, ANGLE_UNIT),
            value(result, 2, float_output, ANGLE_UNIT)};
}

// Angles go through the simulator's pose matrix, and the matrix mode reads nine values. Any other
// mode is read as a quaternion of four values, each scaled by MATRIX_UNIT when in fixed point.
sim::matrix3 result_orientation(const host_result& result, result_form form) {
    if (form.output_mode == TAVRIX_OUTPUT_ANGLES) {
        return sim::pose_matrix(result_angles(result, form.float_output));
    }
    if (form.output_mode == TAVRIX_OUTPUT_MATRIX) {
        sim::matrix3 m{};
        for (int i = 0; i < 9; ++i) {
            m[std::size_t(i)] = value(result, i, form.float_output, MATRIX_UNIT);
        }
        return m;
    }
    return geometry::quaternion_matrix(
        value(result, 0, form.float_output, MATRIX_UNIT), value(result, 1, form.float_output, MATRIX_UNIT),
        value(result, 2, form.float_output, MATRIX_UNIT), value(result, 3, form.float_output, MATRIX_UNIT));
}

}  // namespace tavrix::test
