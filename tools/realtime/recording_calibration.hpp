// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// calibrate from a recording: its records read to the end through the
// framer into the fit, then the report and the new record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrix::tool {

struct recording_calibration_settings {
    std::string recording_path;
    std::string cal_path;  // empty: the unit has no record, the fit starts from nothing
    std::string out_path;
    std::vector<std::uint8_t> cal;  // the unit's record, or the nominal one
};

// Exit code: 0 written, 1 on a bad recording or a file error, EXIT_REFUSED
// when the fit is refused (nothing written).
int run_recording_calibration(const recording_calibration_settings& settings);

}  // namespace tavrix::tool
