# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Includes in src/ and tools/ run downward only (the layers are listed in
# the script and in ARCHITECTURE.md).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME include_layers COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/scripts/check_layers.py)

# The Python binding's copy of the host's formats agrees with the C header.
add_test(NAME python_host_format COMMAND Python3::Interpreter
  ${PROJECT_SOURCE_DIR}/tests/scripts/check_python_host_format.py)
