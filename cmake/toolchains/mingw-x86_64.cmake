# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# 64-bit Windows, cross-compiled with mingw-w64 (Debian: g++-mingw-w64-x86-64).
# Wine on these machines runs only 64-bit programs, so this build is the one
# that meets a real Windows loader.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TAVRIX_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
