// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// One line of a text file, read with a cap on its length so that a file that
// is not text (a raw stream, a disk image, a file of zeros) is refused after a
// few bytes instead of being gathered into one "line" of gigabytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrix::tool {

// The longest line any CSV file of the tool's may hold, its end included.
constexpr std::size_t MAX_TEXT_LINE = 64 * 1024;

enum class text_line_status {
    line,        // `line` holds the next line, its '\n' removed
    end,         // nothing more to read
    too_long,    // no line end within MAX_TEXT_LINE bytes
    zero_byte,   // a zero byte, which no text holds; `bad_offset` says where
    read_error,  // the read failed; errno says why
};

struct text_line_reader {
    std::uint64_t offset = 0;      // bytes consumed so far
    std::uint64_t bad_offset = 0;  // where the last zero byte was found
};

text_line_status read_text_line(std::FILE* file, text_line_reader& reader, std::string& line);

}  // namespace tavrix::tool
