# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The tolerance rules by which the platform stages compare answers
# (tests/platform/compare_answers.py).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME platform_compare_answers
    COMMAND Python3::Interpreter -B -m unittest compare_answers_test
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/platform)
endif()
