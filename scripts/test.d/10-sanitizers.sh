#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The test suite again under AddressSanitizer and UndefinedBehaviorSanitizer:
# the unit-test programs (the library, the estimator, and the tools' sources,
# framer, sessions, sinks, page server and platform layer), the page server
# against hostile clients, the Python binding on the instrumented libraries,
# and every command of the instrumented program on the table of inputs good
# and bad (tests/scripts/tool_outputs.sh), whose every output, message and
# exit code must equal the optimised program's. The suites that start the
# program hundreds of times (label whole_program) run in the main suite only:
# an instrumented start costs a good tenth of a second, and those suites would
# take most of this machine's time for the same code paths.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

table=build/asan/outputs-table

suite() {
  quietly build/asan.log cmake --preset asan &&
    quietly build/asan.log cmake --build --preset asan -j "$CMAKE_BUILD_PARALLEL_LEVEL" &&
    ctest --preset asan -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
}

# The table is written into the same folder name by both programs, so that
# the names the commands print are the same.
table_equals_optimised() {
  linux_tool_built || return 1
  rm -rf "$table"
  mkdir -p "$table"
  tests/scripts/tool_outputs.sh build/dev/tools/tavrix "$table/run" >"$table/dev.log" 2>&1 &&
    mv "$table/run" "$table/optimised" &&
    tests/scripts/tool_outputs.sh build/asan/tools/tavrix "$table/run" >"$table/asan.log" 2>&1 &&
    mv "$table/run" "$table/sanitized" || { tail -n 20 "$table"/*.log; return 1; }
  if ! diff -r "$table/optimised" "$table/sanitized" >"$table/diff.txt"; then
    head -n 40 "$table/diff.txt"
    grep -l -E "Sanitizer|runtime error" "$table"/sanitized/*.err | head -n 5
    echo "(whole difference in $table/diff.txt)"
    return 1
  fi
  echo "$(find "$table/sanitized" -name '*.rc' | wc -l) cases, $(find "$table/sanitized" -type f | wc -l) files: equal"
}

check "build and tests under the sanitizers" suite
check "every command on the table of inputs: the same outputs as the optimised program" table_equals_optimised

finish_stage sanitizers
