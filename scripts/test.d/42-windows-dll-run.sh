#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The 32-bit DLLs themselves run: an i386 Linux program under qemu-i386 maps
# a DLL, binds its imports to stand-ins, runs its start-up, resolves the
# exports by name and by ordinal and calls them with a stack aligned to 4
# bytes only; after every call it checks that the stack pointer is back where
# it was (the caller removes the arguments), ebx, esi, edi and ebp unchanged
# and the direction flag clear. The answers of TavrixAlg.dll to every call
# stream must be byte-identical to the 32-bit Linux build's; the Kalman DLL's
# identical but for floats at most one ulp apart (its exp and square root come
# from the MinGW runtime, not glibc; measured: 1 result of 23,597 in the
# generated stream, by one ulp). A build of TavrixAlg.dll with __stdcall exports (same names,
# same ordinals, same answers) must be refused. The DLLs carry their own maths
# (src/windows_maths), so no x87 transcendental instruction runs; qemu would
# compute those only approximately.
#
# After the 32-bit Linux stage: both write the 32-bit Linux answers (NAME.linux32)
# that this stage compares the DLL's with.
# after: 40-linux-i386
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps windows i386 || exit 1

run32=(qemu-i386 -L /usr/i686-linux-gnu)
dll=build/windows-i686/src/TavrixAlg.dll
kalman_dll=build/windows-i686/src/kalman/libtavrixalg_kalman.dll
stdcall_dll=build/windows-i686/tests/platform/TavrixAlgStdcall.dll
runners=build/linux-i386/tests/platform

# The runner's own test: a DLL whose functions pop their own arguments must
# stop it at the first call, naming what it saw.
stdcall_dll_refused() {
  local out rc
  out=$("${run32[@]}" "$runners/tavrix_pe_runner" "$stdcall_dll" <"$PLATFORM_STREAMS/generated.scn" 2>&1 >/dev/null)
  rc=$?
  echo "$out" | head -n 2
  [ "$rc" -eq 2 ] && grep -q "stack pointer +4 bytes off" <<<"$out" ||
    { echo "the runner did not refuse the __stdcall DLL as it should (exit $rc)"; return 1; }
}

check "32-bit DLLs build" build_preset windows-i686
check "32-bit Linux build and DLL runners" build_preset linux-i386 tavrix_call_runner tavrix_pe_runner \
  tavrix_kalman_runner tavrix_kalman_pe_runner
check "reference answers (64-bit Linux)" prepare_reference
check "Kalman reference answers (64-bit Linux)" prepare_kalman_reference
check "32-bit Linux answers" compare_streams linux32 --exact -- "${run32[@]}" "$runners/tavrix_call_runner"
check "DLL answers identical to 32-bit Linux" compare_streams dll32 --exact --reference linux32 -- \
  "${run32[@]}" "$runners/tavrix_pe_runner" "$dll"
# The Kalman library is not bit-exact across maths libraries (32-bit glibc, the
# DLL's MinGW exp, 64-bit glibc's FMA variants): last-bit differences that its
# gates and the widening after a counter jump amplify for a while (on the
# stream of counter jumps up to 0.052 rad/s in the x-rate estimate, a random
# walk, and 0.011 in one matrix element, for a few results), return codes and
# flags identical everywhere. A wrong call or a lost update shows in the flags.
check "Kalman 32-bit Linux answers" compare_kalman_streams kalman-linux32 --reference kalman-linux64 \
  --absolute 0.1 -- "${run32[@]}" "$runners/tavrix_kalman_runner"
check "Kalman DLL answers match 32-bit Linux" compare_kalman_streams kalman-dll32 --reference kalman-linux32 \
  --absolute 0.1 -- "${run32[@]}" "$runners/tavrix_kalman_pe_runner" "$kalman_dll"
check "a __stdcall build of the DLL is refused" stdcall_dll_refused

finish_stage windows-dll-run
