// A small CSV reader for the tool's own files: a header row naming the
// columns, plain comma-separated fields, no quoting.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrix::tool {

struct csv_table {
    std::string path;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> line_numbers;  // line of each row in the file, from 1

    // Index of a named column, if present.
    std::optional<std::size_t> column(const std::string& name) const;
};

// Reads and splits the file; every row must have the header's field count.
bool read_csv(const std::string& path, csv_table& table, std::string& error);

// Field parsers for a row of the table; on failure `error` names the file,
// line and column.
class csv_row_reader {
public:
    csv_row_reader(const csv_table& table, std::size_t row) : table_(table), row_(row) {}

    bool number(std::size_t column, double& out, std::string& error) const;
    bool integer(std::size_t column, long& out, std::string& error) const;
    bool empty(std::size_t column) const;

private:
    std::string where(std::size_t column) const;
    const csv_table& table_;
    std::size_t row_;
};

}  // namespace tavrix::tool
