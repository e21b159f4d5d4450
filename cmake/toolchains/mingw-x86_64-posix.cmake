# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# 64-bit Windows tools, cross-compiled with mingw-w64's "-posix" compilers
# (Debian: g++-mingw-w64-x86-64-posix), which carry std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TAVRIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(TAVRIX_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
