// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A command's options kept in a file (--config FILE), so that a start need not
// be a long command line. The names are the command line's, without the
// dashes, one a line, in the common subset of TOML and INI (the lines are read
// by config_lines, which the start page's settings file shares):
//
//   # comments start with # or ;
//   [live]                      optional: the command the file is for
//   device = "COM5"             a value: bare, "quoted" (\" and \\ inside) or 'literal'
//   out = 'C:\Users\me\run.csv'
//   once = true                 a flag: true or false
//   tcp = ["127.0.0.1:5000", "127.0.0.1:5001"]   a repeatable option, in this order
//
// Lines are read in order, so repeatable options that pair up (live's --device
// then --unit) keep their order. A mistake names the file and its line.
#pragma once

#include <string>
#include <vector>

#include "common/cli_args.hpp"

namespace tavrix::tool {

// The options FILE holds for `usage`'s command, in file order; false with
// `error` ("FILE:LINE: what is wrong") on a file that cannot be read or holds
// a line that is not one of the command's options.
bool read_config_file(const command_usage& usage, const std::string& path, std::vector<option_occurrence>& options,
                      std::string& error);

}  // namespace tavrix::tool
