// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "formats/text_line.hpp"

#include "platform/files.hpp"

namespace tavrix::tool {

// Reads bytes up to a newline into line, adding each byte taken, the newline included, to
// reader.offset; a '\r' stays in line. A last line with no newline is still a line, and end comes
// only when no byte was read. A zero byte stops the read and records its offset. A line of
// MAX_TEXT_LINE - 1 bytes and its newline fits; one more byte gives too_long.
text_line_status read_text_line(std::FILE* file, text_line_reader& reader, std::string& line) {
    line.clear();
    for (;;) {
        const int ch = platform::read_byte(file);
        if (ch == EOF) {
            if (std::ferror(file) != 0) {
                return text_line_status::read_error;
            }
            return line.empty() ? text_line_status::end : text_line_status::line;
        }
        ++reader.offset;
        if (ch == '\n') {
            return text_line_status::line;
        }
        if (ch == '\0') {
            reader.bad_offset = reader.offset - 1;
            return text_line_status::zero_byte;
        }
        if (line.size() + 1 >= MAX_TEXT_LINE) {
            return text_line_status::too_long;
        }
        line.push_back(static_cast<char>(ch));
    }
}

}  // namespace tavrix::tool
