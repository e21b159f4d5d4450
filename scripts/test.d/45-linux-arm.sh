#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# ARM Linux, 64-bit (aarch64) and 32-bit hard float (armhf), cross-built with
# Debian's compilers and run through qemu-aarch64 and qemu-arm with the cross
# sysroots: the call streams must give answers byte-identical to the x86-64
# build, and the unit tests must pass.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps arm || exit 1

check "reference answers (64-bit Linux)" prepare_reference
for target in "aarch64 aarch64-linux-gnu qemu-aarch64" "armhf arm-linux-gnueabihf qemu-arm"; do
  read -r name triple qemu <<<"$target"
  run=("$qemu" -L "/usr/$triple")
  # Only what runs here: the unit tests and the call runner, not the tool.
  check "$name build" build_preset "linux-$name" tavrix_tests tavrix_call_runner
  check "$name answers identical to x86-64" compare_streams "$name" --exact -- \
    "${run[@]}" "build/linux-$name/tests/platform/tavrix_call_runner"
  check "unit tests, $name" "${run[@]}" "build/linux-$name/tests/tavrix_tests" --gtest_brief=1
done

finish_stage linux-arm
