# Includes in src/ and tools/ run downward only (the layers are listed in
# the script and in ARCHITECTURE.md).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME include_layers COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/scripts/check_layers.py)
