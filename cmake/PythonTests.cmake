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

# tavrix_add_python_test(NAME name MODULE module DIR dir [EACH_TEST] [TIMEOUT s] [LABELS label...] ENV ...)
# runs `python3 -m unittest module` in dir with the environment given. With
# EACH_TEST every test method is an entry of its own, NAME.Class.method, so
# that ctest runs a long module's cases side by side rather than one after
# the other; each case must then set up what it needs itself (a scratch
# folder, its own processes and ports), as unittest's setUp does. The cases
# are read from the module's source, which is a configure dependency: a case
# added there is an entry at the next build. TIMEOUT is then each case's.
function(tavrix_add_python_test)
  cmake_parse_arguments(ARG "EACH_TEST" "NAME;MODULE;DIR;TIMEOUT" "ENV;LABELS" ${ARGN})
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "python3 not found: ${ARG_NAME} is skipped")
    return()
  endif()
  set(cases ${ARG_MODULE})
  set(names ${ARG_NAME})
  if(ARG_EACH_TEST)
    string(REPLACE "." "/" module_path ${ARG_MODULE})
    set(module_file ${ARG_DIR}/${module_path}.py)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_file})
    execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/scripts/list_python_tests.py ${module_file}
      OUTPUT_VARIABLE listed RESULT_VARIABLE listing_failed ERROR_VARIABLE listing_error)
    if(listing_failed)
      message(FATAL_ERROR "the tests of ${module_file} cannot be listed: ${listing_error}")
    endif()
    string(STRIP "${listed}" listed)
    string(REPLACE "\n" ";" listed "${listed}")
    set(cases "")
    set(names "")
    foreach(test IN LISTS listed)
      list(APPEND cases ${ARG_MODULE}.${test})
      list(APPEND names ${ARG_NAME}.${test})
    endforeach()
  endif()
  foreach(case name IN ZIP_LISTS cases names)
    add_test(NAME ${name}
      COMMAND Python3::Interpreter -B -m unittest -v ${case}
      WORKING_DIRECTORY ${ARG_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV};${TAVRIX_PYTHON_TEST_ENV}")
    if(ARG_TIMEOUT)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()
