#!/usr/bin/env bash
# The 32-bit TavrixAlg.dll itself runs: an i386 Linux program under qemu-i386
# maps the DLL, binds its imports to stand-ins, runs its start-up, resolves
# the six exports by name and by ordinal and calls them with a stack aligned
# to 4 bytes only. Its answers to every call stream are compared with the
# 32-bit Linux build's: return codes, configuration blocks and fixed-point
# results identical, floats within one ulp, differences counted. The DLL
# carries its own maths (src/windows_maths), so no x87 transcendental
# instruction runs; qemu would compute those only approximately.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps windows i386 || exit 1

run32=(qemu-i386 -L /usr/i686-linux-gnu)

check "32-bit DLL builds" build_preset windows-i686
check "32-bit Linux build and DLL runner" build_preset linux-i386
check "reference answers (64-bit Linux)" prepare_reference
check "32-bit Linux answers" compare_streams linux32 --exact -- \
  "${run32[@]}" build/linux-i386/tests/platform/tavrix_call_runner
check "DLL answers match 32-bit Linux" compare_streams dll32 --reference linux32 -- \
  "${run32[@]}" build/linux-i386/tests/platform/tavrix_pe_runner build/windows-i686/src/TavrixAlg.dll

finish_stage windows-dll-run
