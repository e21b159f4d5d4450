// The CSV rows of replay and live: index,time_s,answer and the decoded result
// (angles in degrees, matrix elements or quaternion components; empty while
// answer is 0). Several units add a leading unit column.
#pragma once

#include <cstdint>
#include <cstdio>

#include "session/library_session.hpp"

namespace tavrix::tool {

void write_csv_header(std::FILE* out, std::uint8_t output_mode, bool with_unit);
void write_csv_row(std::FILE* out, const session_result& row, std::uint8_t output_mode, bool with_unit);

}  // namespace tavrix::tool
