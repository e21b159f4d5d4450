# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Shared part of the mingw-w64 toolchains; TAVRIX_MINGW_TRIPLE names the target.
# The "-win32" compilers use native Windows threads, so nothing needs
# libwinpthread at run time. The tools need std::thread and std::mutex, which
# GCC 12 offers with the "-posix" compilers only (TAVRIX_MINGW_THREADS posix;
# the tools link statically, so no runtime DLL goes with them either).
if(NOT TAVRIX_MINGW_THREADS)
  set(TAVRIX_MINGW_THREADS win32)
endif()
find_program(CMAKE_C_COMPILER NAMES ${TAVRIX_MINGW_TRIPLE}-gcc-${TAVRIX_MINGW_THREADS} ${TAVRIX_MINGW_TRIPLE}-gcc
  REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TAVRIX_MINGW_TRIPLE}-g++-${TAVRIX_MINGW_THREADS} ${TAVRIX_MINGW_TRIPLE}-g++
  REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TAVRIX_MINGW_TRIPLE}-windres)
find_program(TAVRIX_OBJDUMP NAMES ${TAVRIX_MINGW_TRIPLE}-objdump)
find_program(TAVRIX_DLLTOOL NAMES ${TAVRIX_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
