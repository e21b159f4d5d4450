#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# 32-bit Linux (i686 cross compiler, SSE arithmetic), run through qemu-i386 since the kernel
# here does not start 32-bit programs: the call streams must give answers
# byte-identical to the 64-bit build, and the library's unit tests must pass.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps i386 || exit 1

# Only what runs here: the library's unit tests and the call runner, not the
# tool, whose program and tests are never compiled in this tree.
check "32-bit build" build_preset linux-i386 tavrix_tests tavrix_call_runner
check "reference answers (64-bit Linux)" prepare_reference
check "32-bit answers identical to 64-bit" compare_streams linux32 --exact -- \
  qemu-i386 -L /usr/i686-linux-gnu build/linux-i386/tests/platform/tavrix_call_runner
# This stage is about the library's 32-bit arithmetic. The tools' tests
# (tavrix_tool_tests: reader threads, source stages, serial lines, sockets,
# stop requests) could not run here anyway: qemu-i386 (Debian's 7.2) never
# returns from pthread_create in a program linked against the i686 cross
# glibc. They run natively (the main suite), under the sanitizers
# (10-sanitizers) and, the platform layer's, under wine (36-windows-tools).
# The timeout makes a library test that starts a thread fail here rather than
# hold CI.
check "unit tests, 32-bit" timeout 900 \
  qemu-i386 -L /usr/i686-linux-gnu build/linux-i386/tests/tavrix_tests --gtest_brief=1

finish_stage linux-i386
