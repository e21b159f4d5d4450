// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "calibration/calibration_record.hpp"

#include <cstring>

namespace tavrix::calib {

namespace {

// Rounds the double to the 32-bit float the record stores and writes it at a byte offset; every
// refitted value passes through here once.
void put_float(cal_record_bytes& bytes, std::size_t offset, double value) {
    write_cal_float(bytes.data(), offset, static_cast<float>(value));
}

// Writes `count` values from index 0 onward as consecutive floats 4 bytes apart, so a matrix's 9
// elements fill 36 bytes in its own element order.
template <typename Values>
void put_floats(cal_record_bytes& bytes, std::size_t offset, const Values& values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        put_float(bytes, offset + 4 * i, values[i]);
    }
}

}  // namespace

cal_record_bytes nominal_record() {
    // Zero-initialised, so every field not written below (offsets, the whole gyro block) reads 0.
    cal_record_bytes bytes{};
    set_calibration_marker(bytes.data(), cal_layout::VALID_MARKER);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    put_floats(bytes, cal_layout::MAG_MATRIX, identity, 9);
    put_floats(bytes, cal_layout::ACCEL_MATRIX, identity, 9);
    return bytes;
}

cal_record_bytes updated_record(const std::uint8_t* old_record, const calibration_values& values) {
    cal_record_bytes bytes;
    // Copies first so the marker and the fields not refitted keep the old record's bytes;
    // `old_record` must hold CAL_RECORD_BYTES.
    std::memcpy(bytes.data(), old_record, CAL_RECORD_BYTES);
    put_floats(bytes, cal_layout::MAG_OFFSET, values.mag_offset, 3);
    put_floats(bytes, cal_layout::MAG_MATRIX, values.mag_matrix, 9);
    put_floats(bytes, cal_layout::ACCEL_OFFSET, values.accel_offset, 3);
    put_floats(bytes, cal_layout::ACCEL_MATRIX, values.accel_matrix, 9);
    // The library reads only the gyro matrix's diagonal; elements 0 and 4
    // scale the two gyros.
    put_float(bytes, cal_layout::GYRO_MATRIX, values.gyro_scale[0]);
    // 4 * 4 is element 4's byte offset, 16; the gyro block's seven other elements keep their old
    // bytes.
    put_float(bytes, cal_layout::GYRO_MATRIX + 4 * 4, values.gyro_scale[1]);
    return bytes;
}

}  // namespace tavrix::calib
