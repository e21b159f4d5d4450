#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# ARM Linux, 64-bit (aarch64) and 32-bit hard float (armhf), cross-built with
# Debian's compilers and run through qemu-aarch64 and qemu-arm with the cross
# sysroots: the call streams must give answers byte-identical to the x86-64
# build, and the library's unit tests must pass. The tools' tests
# (tavrix_tool_tests) are not built here: their platform code is the same
# POSIX code as on x86-64, tested natively (the main suite) and under the
# sanitizers (10-sanitizers); what differs between machines is the numerics.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps arm || exit 1

check "reference answers (64-bit Linux)" prepare_reference
for target in "aarch64 aarch64-linux-gnu qemu-aarch64" "armhf arm-linux-gnueabihf qemu-arm"; do
  read -r name triple qemu <<<"$target"
  run=("$qemu" -L "/usr/$triple")
  # Only what runs here: the library's unit tests and the call runner; no
  # tool source is compiled in these trees.
  check "$name build" build_preset "linux-$name" tavrix_tests tavrix_call_runner
  check "$name answers identical to x86-64" compare_streams "$name" --exact -- \
    "${run[@]}" "build/linux-$name/tests/platform/tavrix_call_runner"
  check "unit tests, $name" "${run[@]}" "build/linux-$name/tests/tavrix_tests" --gtest_brief=1
done

finish_stage linux-arm
