# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The tavrix tool's subcommands, driven as a user would: Python unittest
# scripts under tools/ run the built program on small hand-made files.
if(TARGET tavrix)
  include(${PROJECT_SOURCE_DIR}/cmake/PythonTests.cmake)
  foreach(command replay eval plot demo pipeline files input readme estimator offline accuracy emulate calibrate config
      record)
    tavrix_add_python_test(NAME tool_${command} MODULE test_${command}_cli DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools
      ENV "TAVRIX_TOOL=$<TARGET_FILE:tavrix>" "TAVRIXALG_LIBRARY=$<TARGET_FILE:tavrixalg>"
          "PYTHONPATH=${PROJECT_SOURCE_DIR}/python")
  endforeach()
endif()
