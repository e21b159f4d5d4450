/*
 * Reads a small comma-separated file whole into a table. The first non-blank line is the header,
 * and each later non-blank line is a row with the same number of fields, kept with its line number
 * in the file. csv_row_reader then parses one row's fields by column index, and a bad field
 * becomes an error naming the file, the line and the column's header. Fields are split at every
 * comma, with no quoting or trimming.
 */
#include "csv_table.hpp"

#include "cli_args.hpp"
#include "file_io.hpp"

namespace tavrix::tool {

namespace {

// Every comma starts a new field: "a,,b" gives three fields with an empty middle one, and "a,"
// gives "a" and "".
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

}  // namespace

std::optional<std::size_t> csv_table::column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

bool read_csv(const std::string& path, csv_table& table, std::string& error) {
    std::string text;
    if (!read_file_text(path, text, error)) {
        return false;
    }
    // The table is reset only after the file has been read, so a read failure leaves the caller's
    // table untouched.
    table = csv_table{};
    table.path = path;
    std::size_t start = 0;
    std::size_t line_number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // After a last line with no newline, start becomes size + 1, which ends the loop.
        start = end + 1;
        ++line_number;
        // A trailing '\r' is dropped for CRLF files. Blank lines are skipped but still counted, so
        // the line numbers match the file.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> fields = split_fields(line);
        if (table.header.empty()) {
            table.header = std::move(fields);
            continue;
        }
        if (fields.size() != table.header.size()) {
            error = "'" + path + "' line " + std::to_string(line_number) + ": " + std::to_string(fields.size()) +
                    " fields where the header has " + std::to_string(table.header.size());
            return false;
        }
        table.rows.push_back(std::move(fields));
        table.line_numbers.push_back(line_number);
    }
    // Reached for an empty file or one with only blank lines.
    if (table.header.empty()) {
        error = "'" + path + "' is empty; expected a CSV header";
        return false;
    }
    return true;
}

// The row and column are not checked here; the caller keeps them inside the table, for example
// with column() and the row count.
std::string csv_row_reader::where(std::size_t column) const {
    return "'" + table_.path + "' line " + std::to_string(table_.line_numbers[row_]) + ", column " +
           table_.header[column];
}

bool csv_row_reader::number(std::size_t column, double& out, std::string& error) const {
    const auto value = parse_number(table_.rows[row_][column]);
    if (!value) {
        error = where(column) + ": '" + table_.rows[row_][column] + "' is not a number";
        return false;
    }
    out = *value;
    return true;
}

bool csv_row_reader::integer(std::size_t column, long& out, std::string& error) const {
    const auto value = parse_integer(table_.rows[row_][column]);
    if (!value) {
        error = where(column) + ": '" + table_.rows[row_][column] + "' is not an integer";
        return false;
    }
    out = *value;
    return true;
}

// Only a field of no characters is empty; a field of spaces is not.
bool csv_row_reader::empty(std::size_t column) const { return table_.rows[row_][column].empty(); }

}  // namespace tavrix::tool
