# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The tavrix tool's subcommands, driven as a user would: Python unittest
# scripts under tools/ run the built program on small hand-made files.
# Label "whole_program": suites that start the program hundreds of times, run
# against the optimised build; the sanitizers' tree leaves them out and runs
# every command on the table of bad inputs instead (scripts/test.d/10-sanitizers.sh).
if(TARGET tavrix)
  include(${PROJECT_SOURCE_DIR}/cmake/PythonTests.cmake)
  # The README's array snippet needs the replay and Kalman libraries too.
  set(array_libraries "")
  if(TARGET tavrixalg_replay)
    set(array_libraries "TAVRIXALG_REPLAY_LIBRARY=$<TARGET_FILE:tavrixalg_replay>"
      "TAVRIXALG_KALMAN_LIBRARY=$<TARGET_FILE:tavrixalg_kalman>")
  endif()
  foreach(command replay eval plot demo pipeline files input readme estimator offline accuracy emulate calibrate config
      record)
    tavrix_add_python_test(NAME tool_${command} MODULE test_${command}_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools
      ENV "TAVRIX_TOOL=$<TARGET_FILE:tavrix>" "TAVRIXALG_LIBRARY=$<TARGET_FILE:tavrixalg>" ${array_libraries}
          "PYTHONPATH=${PROJECT_SOURCE_DIR}/python" LABELS whole_program)
  endforeach()
endif()
