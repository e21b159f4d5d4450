# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Numerics: every product and sum is rounded as written, never fused.
add_compile_options(-ffp-contract=off)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|X86|AMD64|amd64")
  # x87 arithmetic would keep extended precision between operations.
  add_compile_options(-msse2 -mfpmath=sse)
endif()

set(TAVRIX_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wdouble-promotion)
# Promotion to double is how the arithmetic is written; keep the warning off.
list(REMOVE_ITEM TAVRIX_WARNING_FLAGS -Wdouble-promotion)
if(TAVRIX_WARNINGS_AS_ERRORS)
  list(APPEND TAVRIX_WARNING_FLAGS -Werror)
endif()
