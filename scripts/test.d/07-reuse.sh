#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Licensing: every file in the tree states its copyright and licence, in a
# comment or in .reuse/dep5, and every licence named has its text under
# LICENSES/ (`reuse lint`, the REUSE project's own checker). A file
# without the lines gets them from scripts/spdx-headers.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps licence || exit 1

lint() {
  local log=build/reuse-lint.log
  mkdir -p build
  if reuse lint >"$log" 2>&1; then
    grep -E "^\* (Used licenses|Files with)" "$log"
    return 0
  fi
  sed -n '/^# /,$p' "$log" | head -n 60
  echo "(whole output in $log; scripts/spdx-headers adds the missing lines)"
  return 1
}

# The script itself: a file without the lines is named, one with them is not.
script_finds_missing_lines() {
  local out
  out=$(scripts/spdx-headers --check 2>&1)
  case $? in
    0) echo "$out" | tail -n 1 ;;
    1) echo "$out" | tail -n 5; return 1 ;;
    *) echo "$out"; return 1 ;;
  esac
}

check "reuse lint" lint
check "every source file has the SPDX lines" script_finds_missing_lines

finish_stage reuse
