// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// What calibrate tells a person about a fit, and the new record written
// atomically: shared by the recorded and the live calibration.
#pragma once

#include <cstdint>
#include <string>

#include "calibration/calibration_fit.hpp"

namespace tavrix::tool {

// Coverage, residual, strength and dip, the change from the old record (or,
// made from nothing, the values measured) and the verdict, on standard output.
void print_report(const calib::calibration_result& r, const calib::calibration_accumulator& acc);

// The old record with the result's values, to `path` through a temporary
// file renamed into place; false with `error`, leaving `path` as it was.
bool write_new_record(const std::uint8_t* old_record, const calib::calibration_result& result, const std::string& path,
                      std::string& error);

// The end of a fit that no page decides: the report, then the new record
// written (exit 0), the refusal said (EXIT_REFUSED, nothing written) or the
// write's error (1).
int report_and_write(const char* command, const calib::calibration_result& result,
                     const calib::calibration_accumulator& acc, const std::uint8_t* old_record,
                     const std::string& out_path);

}  // namespace tavrix::tool
