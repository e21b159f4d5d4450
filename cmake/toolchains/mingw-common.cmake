# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Shared part of the mingw-w64 toolchains; TAVRIX_MINGW_TRIPLE names the target.
# The "-win32" compilers use native Windows threads, so nothing needs
# libwinpthread at run time.
find_program(CMAKE_C_COMPILER NAMES ${TAVRIX_MINGW_TRIPLE}-gcc-win32 ${TAVRIX_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TAVRIX_MINGW_TRIPLE}-g++-win32 ${TAVRIX_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TAVRIX_MINGW_TRIPLE}-windres)
find_program(TAVRIX_OBJDUMP NAMES ${TAVRIX_MINGW_TRIPLE}-objdump)
find_program(TAVRIX_DLLTOOL NAMES ${TAVRIX_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
