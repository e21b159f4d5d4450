# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The public header compiles on its own, warnings as errors, as C99 and C11
# (the two forms of its size check) and as C++11 and C++20.
set(TAVRIX_HEADER_DIR ${PROJECT_SOURCE_DIR}/include)
set(TAVRIX_HEADER_WARNINGS -pedantic -Wall -Wextra -Werror)
foreach(std c99 c11)
  add_test(NAME header_${std}
    COMMAND ${CMAKE_C_COMPILER} -std=${std} ${TAVRIX_HEADER_WARNINGS} -fsyntax-only
      -I${TAVRIX_HEADER_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/header/header_c99.c)
endforeach()
foreach(std c++11 c++20)
  add_test(NAME header_${std}
    COMMAND ${CMAKE_CXX_COMPILER} -std=${std} ${TAVRIX_HEADER_WARNINGS} -fsyntax-only
      -I${TAVRIX_HEADER_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/header/header_cxx.cpp)
endforeach()
