#include "formats/result_csv.hpp"

#include <string>

namespace tavrix::tool {

void write_csv_header(std::FILE* out, std::uint8_t output_mode, bool with_unit) {
    std::fputs(with_unit ? "unit,index,time_s,answer" : "index,time_s,answer", out);
    for (const std::string& column : result_columns(output_mode)) {
        std::fprintf(out, ",%s", column.c_str());
    }
    std::fputc('\n', out);
}

void write_csv_row(std::FILE* out, const session_result& row, std::uint8_t output_mode, bool with_unit) {
    if (with_unit) {
        std::fprintf(out, "%d,", row.unit);
    }
    std::fprintf(out, "%zu,%.5f,%d", row.index, row.time_s, row.answer);
    if (row.answer == TAVRIX_OK) {
        for (int i = 0; i < row.result.count; ++i) {
            if (output_mode == TAVRIX_OUTPUT_ANGLES) {
                std::fprintf(out, ",%.6f", radians_to_degrees(row.result.values[i]));
            } else {
                std::fprintf(out, ",%.9f", row.result.values[i]);
            }
        }
    } else {
        for (std::size_t i = 0; i < result_columns(output_mode).size(); ++i) {
            std::fputc(',', out);
        }
    }
    std::fputc('\n', out);
}

}  // namespace tavrix::tool
