// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The new calibration record: the old one's 336 bytes with the refitted
// values written over their fields, each rounded once to the 32-bit float the
// record stores. Every other byte (marker, the gyro offsets, the parts of the
// blocks the library does not read) is carried over unchanged.
#pragma once

#include <array>
#include <cstdint>

#include "calibration/calibration_fit.hpp"
#include "records/cal_record.hpp"

namespace tavrix::calib {

// The record a unit without one starts from: the marker, unit matrices and
// zero offsets, so that the readings are the channel volts; gyro scales of 0.
cal_record_bytes nominal_record();

cal_record_bytes updated_record(const std::uint8_t* old_record, const calibration_values& values);

}  // namespace tavrix::calib
