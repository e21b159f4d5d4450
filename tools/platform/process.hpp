// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Running another program (the PNG converter) directly, never through a
// shell, so that no file name is read as shell syntax.
#pragma once

#include <string>
#include <vector>

namespace tavrix::platform {

constexpr int PROGRAM_NOT_FOUND = -2;
constexpr int PROGRAM_FAILED = -1;

// Runs COMMAND[0], found on PATH, with the rest as its arguments; waits for
// it and returns its exit status, PROGRAM_NOT_FOUND, or PROGRAM_FAILED when
// it could not be started or did not exit normally.
int run_program(const std::vector<std::string>& command);

// Windows only: the command line that hands each word to the program
// unchanged (the C runtime's quoting rules). Pure text, testable everywhere.
std::string windows_command_line(const std::vector<std::string>& command);

}  // namespace tavrix::platform
