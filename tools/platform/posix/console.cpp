// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/console.hpp"

#include <unistd.h>

namespace tavrix::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void use_binary_standard_streams() {}

bool is_terminal(int stream) { return isatty(stream) != 0; }

bool started_from_desktop() { return false; }

}  // namespace tavrix::platform
