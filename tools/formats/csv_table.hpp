// A CSV reader for the tool's own files, one row at a time so that memory
// does not grow with the file: a header row naming the columns, then rows of
// the header's field count. Fields may be quoted ("a,b", "say ""hi"""); a
// UTF-8 byte-order mark before the header and CRLF line ends are accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.hpp"

namespace tavrix::tool {

// The values a number field may take; anything else, or a number that is not
// finite, is refused with the file, line and column.
struct number_range {
    double low;
    double high;
};

class csv_reader {
public:
    csv_reader() = default;
    csv_reader(const csv_reader&) = delete;
    csv_reader& operator=(const csv_reader&) = delete;
    ~csv_reader();

    // Opens the file ("-": standard input) and reads its header.
    bool open(const std::string& path, std::string& error);
    // The next row; false at the end of the file (error empty) or on a bad
    // row (error set).
    bool next(std::string& error);

    const std::vector<std::string>& header() const { return header_; }
    std::optional<std::size_t> column(const std::string& name) const;
    const std::string& path() const { return in_.path(); }
    std::size_t line() const { return line_; }
    // Share of the file read so far, 0..1; 0 for a stream of unknown length.
    double fraction_read() const;

    // Field readers for the current row; on failure `error` names the file,
    // line and column.
    bool number(std::size_t column, number_range range, double& out, std::string& error) const;
    bool integer(std::size_t column, long low, long high, long& out, std::string& error) const;
    bool empty(std::size_t column) const { return fields_[column].empty(); }
    // "'PATH' line N, column NAME".
    std::string where(std::size_t column) const;

private:
    bool read_line(std::string& line, std::string& error);
    input_file in_;
    std::vector<std::string> header_;
    std::vector<std::string> fields_;
    std::size_t line_ = 0;
    std::vector<char> buffer_;  // read ahead of the current line
    std::size_t next_ = 0;
};

}  // namespace tavrix::tool
