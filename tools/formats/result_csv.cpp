// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "formats/result_csv.hpp"

#include <cmath>
#include <string>

namespace tavrix::tool {

// Writes session results as CSV text for replay and live. The header gives an optional unit
// column, then index,time_s,answer, the output mode's result columns and an optional
// uncertainty_deg, and each row writes its fields in the same order. Result and uncertainty fields
// are left empty when there is no value. Time has five decimals; angles are turned from radians to
// degrees with six decimals, while matrix and quaternion values keep nine.
double csv_value(const decoded_result& result, int i, std::uint8_t output_mode) {
    return output_mode == TAVRIX_OUTPUT_ANGLES ? radians_to_degrees(result.values[i]) : result.values[i];
}

// NaN, written as an empty field, unless the answer is TAVRIX_OK and the uncertainty is not
// negative, so the classic chain's -1 leaves the field empty.
double csv_uncertainty(const session_result& row) {
    return row.answer == TAVRIX_OK && row.uncertainty_rad >= 0 ? radians_to_degrees(row.uncertainty_rad) : std::nan("");
}

void write_csv_header(std::FILE* out, std::uint8_t output_mode, bool with_unit, bool with_uncertainty) {
    std::fputs(with_unit ? "unit,index,time_s,answer" : "index,time_s,answer", out);
    for (const std::string& column : result_columns(output_mode)) {
        std::fprintf(out, ",%s", column.c_str());
    }
    std::fputs(with_uncertainty ? ",uncertainty_deg\n" : "\n", out);
}

void write_csv_row(std::FILE* out, const session_result& row, std::uint8_t output_mode, bool with_unit,
                   bool with_uncertainty) {
    if (with_unit) {
        std::fprintf(out, "%d,", row.unit);
    }
    std::fprintf(out, "%zu,%.5f,%d", row.index, row.time_s, row.answer);
    if (row.answer == TAVRIX_OK) {
        for (int i = 0; i < row.result.count; ++i) {
            std::fprintf(out, output_mode == TAVRIX_OUTPUT_ANGLES ? ",%.6f" : ",%.9f",
                         csv_value(row.result, i, output_mode));
        }
    } else {
        // One comma per column of the mode keeps the field count equal to the header's when there
        // is no result.
        for (std::size_t i = 0; i < result_columns(output_mode).size(); ++i) {
            std::fputc(',', out);
        }
    }
    if (with_uncertainty) {
        if (const double uncertainty = csv_uncertainty(row); !std::isnan(uncertainty)) {
            std::fprintf(out, ",%.6f", uncertainty);
        } else {
            std::fputc(',', out);
        }
    }
    std::fputc('\n', out);
}

}  // namespace tavrix::tool
