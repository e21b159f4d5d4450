// The CSV rows of replay and live: index,time_s,answer and the decoded result
// (angles in degrees, matrix elements or quaternion components; empty while
// answer is 0). Several units add a leading unit column.
#pragma once

#include <cstdint>
#include <cstdio>

#include "library_session.hpp"

namespace tavrix::tool {

// `with_uncertainty` adds a last column, uncertainty_deg: the Kalman
// estimator's 1-sigma total error.
void write_csv_header(std::FILE* out, std::uint8_t output_mode, bool with_unit, bool with_uncertainty = false);
void write_csv_row(std::FILE* out, const session_result& row, std::uint8_t output_mode, bool with_unit,
                   bool with_uncertainty = false);

}  // namespace tavrix::tool
