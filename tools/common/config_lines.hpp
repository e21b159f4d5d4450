// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The lines of an options file, read once for both of its readers: --config
// (config_file) and the start page's settings file (settings_file), so that
// a file the start page keeps is read exactly as --config reads it.
//
//   # comments start with # or ;
//   [live]                      a section line
//   device = "COM5"             "basic": \" and \\ escape, \uXXXX or \UXXXXXXXX names a character
//   out = 'C:\Users\me\run.csv' 'literal': as written
//   title = Bare words # note   bare: up to a comment, trimmed
//   tcp = ["a:1", "b:2"]        a list, on the one line
//
// A byte-order mark and CR LF line ends are taken; a zero byte, a control
// character inside quotes or an unknown escape is an error naming the line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavrix::tool {

struct config_value {
    std::string text;  // unescaped
    bool quoted = false;
};

struct config_line {
    std::size_t number = 0;            // from 1
    bool section = false;              // a "[...]" line, held whole in `name`
    std::string name;                  // as written before '=', trimmed
    std::vector<config_value> values;  // one, or a list's
    bool list = false;
};

// What a reader does with one line: false with `why` to stop there.
using config_line_taker = std::function<bool(const config_line& line, std::string& why)>;

// Hands each line of `text` that is not blank or a comment to `take`; false
// with `error` ("PATH:LINE: why") at the first line that is not understood
// or that `take` refuses.
bool read_config_lines(const std::string& text, const std::string& path, const config_line_taker& take,
                       std::string& error);

}  // namespace tavrix::tool
