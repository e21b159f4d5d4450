# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Tests written in Python that load this build's shared library or run its
# programs. tavrix_add_python_test(NAME name MODULE module DIR dir ENV ...)
# runs `python3 -m unittest module` in dir with the environment given.
find_package(Python3 COMPONENTS Interpreter)

# An instrumented shared library cannot be loaded into an uninstrumented
# interpreter unless the sanitizer runtime is loaded first; the interpreter's
# own allocations at exit are not ours to report.
set(TAVRIX_PYTHON_TEST_ENV "")
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE TAVRIX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND TAVRIX_PYTHON_TEST_ENV "LD_PRELOAD=${TAVRIX_ASAN_RUNTIME}" "ASAN_OPTIONS=detect_leaks=0")
endif()

function(tavrix_add_python_test)
  cmake_parse_arguments(ARG "" "NAME;MODULE;DIR" "ENV" ${ARGN})
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "python3 not found: ${ARG_NAME} is skipped")
    return()
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND Python3::Interpreter -B -m unittest -v ${ARG_MODULE}
    WORKING_DIRECTORY ${ARG_DIR})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${ARG_ENV};${TAVRIX_PYTHON_TEST_ENV}")
endfunction()
