// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "platform/console.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <cstdio>

#include "platform/windows/wide_text.hpp"

namespace tavrix::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(detail::to_utf8(words[i]));
    }
    LocalFree(words);
    return arguments;
}

void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool is_terminal(int stream) {
    if (_isatty(stream) == 0) {
        return false;
    }
    // The status line redraws itself with escape sequences.
    const HANDLE h =
        GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : (stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
    DWORD mode = 0;
    if (stream != 0 && GetConsoleMode(h, &mode)) {
        SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return true;
}

bool started_from_desktop() {
    // A command prompt shares its console with the programs it starts;
    // Explorer's double-click makes a console for the program alone.
    // A program whose input was redirected was started by another program,
    // whatever its console.
    DWORD processes[2] = {};
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
}

}  // namespace tavrix::platform
