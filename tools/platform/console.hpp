// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The program's side of the console: arguments as UTF-8, binary standard
// streams, whether a stream is a terminal (for progress and status lines).
#pragma once

#include <string>
#include <vector>

namespace tavrix::platform {

// The command line as UTF-8 words (Windows passes main() the ANSI code page,
// which cannot name every file).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Standard input and output carry bytes unchanged ("-" for a raw stream or
// a CSV): no CR LF translation, no end at 0x1A.
void use_binary_standard_streams();

// Whether stream 0, 1 or 2 is a terminal; on Windows a terminal also learns
// the escape sequences that redraw a status line.
bool is_terminal(int stream);

// Whether the program was started from the desktop rather than a command
// line: on Windows a double-click gives it a console of its own, which no
// other process shares; on POSIX systems a program is always started by
// someone's shell or launcher, so never.
bool started_from_desktop();

}  // namespace tavrix::platform
