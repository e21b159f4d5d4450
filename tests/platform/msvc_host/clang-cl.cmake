# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# A CMake toolchain in MSVC mode without Microsoft's tools: clang-cl compiles
# for the MSVC ABI, lld-link links. The environment names the architecture
# (TAVRIX_MSVC_HOST_ARCH: x86 or x64) and the folder with the stand-ins for
# the SDK's libraries (TAVRIX_MSVC_SDK: msvcrt.lib, kernel32.lib and
# crt_start.obj, the entry point); the stand-in headers are beside this file.
# The environment, not cache variables, so that CMake's own test builds see
# them too. 32-bit images link under /SAFESEH, as Microsoft's linker does by
# default.
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14 PATHS /usr/lib/llvm-14/bin)
set(CMAKE_MT "")

set(sdk $ENV{TAVRIX_MSVC_SDK})
if(NOT EXISTS "${sdk}/msvcrt.lib")
  message(FATAL_ERROR "TAVRIX_MSVC_SDK must name the folder of the stand-in libraries (found '${sdk}')")
endif()
if("$ENV{TAVRIX_MSVC_HOST_ARCH}" STREQUAL "x86")
  set(CMAKE_SYSTEM_PROCESSOR X86)
  set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
  set(safeseh /safeseh)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
  set(safeseh "")
endif()
# /X and /Zl: no system headers, no default libraries; the stand-ins instead.
# /GS-: the stack cookie's check lives in the Visual C++ runtime, which is not here.
set(CMAKE_C_FLAGS_INIT "/X /Zl /GS- /imsvc ${CMAKE_CURRENT_LIST_DIR}/include")
set(CMAKE_C_STANDARD_LIBRARIES "${sdk}/crt_start.obj ${sdk}/msvcrt.lib ${sdk}/kernel32.lib" CACHE STRING
  "The stand-in SDK's libraries" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /entry:mainCRTStartup /manifest:no ${safeseh}")
