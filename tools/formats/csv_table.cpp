// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "formats/csv_table.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tavrix::tool {

namespace {

// The UTF-8 byte order mark, stripped from the start of the first line only.
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr std::size_t CSV_READ_CHUNK = 65536;

// Splits one line; quoted fields may hold commas and doubled quotes. False
// for a quote left open.
bool split_fields(const std::string& line, std::vector<std::string>& fields) {
    // A quote opens a quoted field only as the field's first character and only once; any later
    // quote, or a quote inside an unquoted field, is kept as text. For example, a,"b,""c""",d
    // splits into a, b,"c" and d, and text after a closing quote is appended to the field.
    fields.clear();
    std::string field;
    bool quoted = false;
    bool was_quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (ch == ',') {
            fields.push_back(std::move(field));
            field.clear();
            was_quoted = false;
        } else {
            field += ch;
        }
    }
    // The last field is pushed after the loop, so an empty line gives one empty field and a
    // trailing comma gives an empty last field.
    fields.push_back(std::move(field));
    return !quoted;
}

}  // namespace

csv_reader::~csv_reader() = default;

// Turns each reader status into a message naming the input. `line_` counts every line read, blank
// ones included, and is not yet raised for the too-long case, hence `line_ + 1` there. A trailing
// carriage return is dropped so CRLF files read like LF ones.
bool csv_reader::read_line(std::string& line, std::string& error) {
    const text_line_status status = read_text_line(in_.get(), reader_, line);
    switch (status) {
        case text_line_status::end:
            return false;
        case text_line_status::read_error:
            error = "cannot read " + input_name(in_.path()) + ": " + std::strerror(errno);
            return false;
        case text_line_status::zero_byte:
            error = input_name(in_.path()) + " byte " + std::to_string(reader_.bad_offset) +
                    " is a zero byte: not a CSV text file";
            return false;
        case text_line_status::too_long:
            error = input_name(in_.path()) + " line " + std::to_string(line_ + 1) + " runs over " +
                    std::to_string(MAX_TEXT_LINE) + " bytes without a line end: not a CSV text file";
            return false;
        case text_line_status::line:
            break;
    }
    ++line_;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

bool csv_reader::open(const std::string& path, std::string& error) {
    if (!in_.open(path, error)) {
        return false;
    }
    std::string line;
    while (read_line(line, error)) {
        // `line_ == 1` limits the mark to the first line. A line left empty by removing it is
        // skipped like any blank line, and the header is the first non-blank line.
        if (line_ == 1 && line.rfind(BYTE_ORDER_MARK, 0) == 0) {
            line.erase(0, 3);
        }
        if (line.empty()) {
            continue;
        }
        if (!split_fields(line, header_)) {
            error = input_name(path) + " line " + std::to_string(line_) + ": a quoted field is not closed";
            return false;
        }
        return true;
    }
    // `read_line` leaves `error` empty at a clean end, so an empty message here means the input
    // held nothing but blank lines, or nothing at all.
    if (error.empty()) {
        error = input_name(path) + " is empty; expected a CSV header";
    }
    return false;
}

bool csv_reader::next(std::string& error) {
    std::string line;
    while (read_line(line, error)) {
        if (line.empty()) {
            continue;
        }
        if (!split_fields(line, fields_)) {
            error = input_name(path()) + " line " + std::to_string(line_) + ": a quoted field is not closed";
            return false;
        }
        // Every data row must have exactly as many fields as the header; blank lines are skipped
        // and are not rows.
        if (fields_.size() != header_.size()) {
            error = input_name(path()) + " line " + std::to_string(line_) + ": " + std::to_string(fields_.size()) +
                    " fields where the header has " + std::to_string(header_.size());
            return false;
        }
        return true;
    }
    return false;
}

std::optional<std::size_t> csv_reader::column(const std::string& name) const {
    for (std::size_t i = 0; i < header_.size(); ++i) {
        if (header_[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

// Share of the input read so far, by byte position; a size of 0 reports 0.
double csv_reader::fraction_read() const { return in_.size() == 0 ? 0.0 : double(in_.position()) / double(in_.size()); }

// Builds the prefix for error messages from the current line counter, so it points at the row last
// returned by `next`.
std::string csv_reader::where(std::size_t column) const {
    return input_name(path()) + " line " + std::to_string(line_) + ", column " + header_[column];
}

// The one number reader of every CSV field: the whole field must be a finite
// number within the column's range.
bool csv_reader::number(std::size_t column, number_range range, double& out, std::string& error) const {
    const std::string& text = fields_[column];
    errno = 0;
    char* end = nullptr;
    const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    // strtod sets ERANGE on overflow and on underflow alike. Only results larger than 1 in size
    // are rejected, so a value that underflows toward zero, such as 1e-400, is accepted. `end`
    // must reach the end of the field, so trailing spaces or units fail, while leading whitespace
    // is skipped by strtod.
    if (text.empty() || *end != '\0' || (errno == ERANGE && std::fabs(value) > 1.0)) {
        error = where(column) + ": '" + text + "' is not a number";
        return false;
    }
    if (!std::isfinite(value)) {
        error = where(column) + ": '" + text + "' is not a finite number";
        return false;
    }
    // Both bounds are inclusive.
    if (value < range.low || value > range.high) {
        char bounds[96];
        std::snprintf(bounds, sizeof bounds, "%g to %g", range.low, range.high);
        error = where(column) + ": " + text + " is outside " + bounds;
        return false;
    }
    out = value;
    return true;
}

bool csv_reader::integer(std::size_t column, long low, long high, long& out, std::string& error) const {
    const std::string& text = fields_[column];
    errno = 0;
    char* end = nullptr;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // Any ERANGE is an error here, because strtol clamps out-of-range input to LONG_MIN or
    // LONG_MAX. As with `number`, leading whitespace passes and trailing text does not.
    if (text.empty() || *end != '\0' || errno == ERANGE) {
        error = where(column) + ": '" + text + "' is not an integer";
        return false;
    }
    if (value < low || value > high) {
        error = where(column) + ": " + text + " is outside " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = value;
    return true;
}

}  // namespace tavrix::tool
