// The CSV rows of replay and live: index,time_s,answer and the decoded result
// (angles in degrees, matrix elements or quaternion components; empty while
// answer is 0). Several units add a leading unit column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/result_fields.hpp"
#include "tavrixalg.h"

namespace tavrix::tool {

// What one raw record gave: a row of the CSV.
struct session_result {
    int unit = 0;
    std::size_t index = 0;       // records handed to this unit so far, from 0
    double time_s = 0;           // the unit's sample counter steps / 160
    int answer = 0;              // the library's answer: 1 with a result
    bool counter_moved = false;  // the record's counter differs from the record before it
    decoded_result result;       // valid when answer is 1
};

void write_csv_header(std::FILE* out, std::uint8_t output_mode, bool with_unit);
void write_csv_row(std::FILE* out, const session_result& row, std::uint8_t output_mode, bool with_unit);

}  // namespace tavrix::tool
