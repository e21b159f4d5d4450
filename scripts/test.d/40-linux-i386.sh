#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# 32-bit Linux (i686 cross compiler, SSE arithmetic), run through qemu-i386 since the kernel
# here does not start 32-bit programs: the call streams must give answers
# byte-identical to the 64-bit build, and the unit tests must pass.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps i386 || exit 1

check "32-bit build" build_preset linux-i386
check "reference answers (64-bit Linux)" prepare_reference
check "32-bit answers identical to 64-bit" compare_streams linux32 --exact -- \
  qemu-i386 -L /usr/i686-linux-gnu build/linux-i386/tests/platform/tavrix_call_runner
check "unit tests, 32-bit" qemu-i386 -L /usr/i686-linux-gnu build/linux-i386/tests/tavrix_tests --gtest_brief=1

finish_stage linux-i386
