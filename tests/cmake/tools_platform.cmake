# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The tools' platform layer (POSIX side here): serial lines on
# pseudo-terminals, loopback sockets, stop signals, files, child processes;
# its tests reach it through the tool's library.
target_sources(tavrix_tool_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools_platform/loopback_line.cpp)
