#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Windows: the 32-bit TavrixAlg.dll and its export table, then the same
# sources as a 64-bit DLL run by a Windows host program under wine (these
# machines cannot run 32-bit programs), its answers compared with 64-bit Linux.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps windows || exit 1

use_wine_prefix build/windows-x64/wineprefix

host_program_answers() {
  echo version | run_under_wine 2>/dev/null | grep -q '^version .* -> 5 '
}

# What a Windows host gets: the DLL, the header, the .def and the import
# library under both its names.
installs_for_hosts() {
  local prefix=build/windows-i686/install-check
  rm -rf "$prefix"
  quietly "$prefix.log" cmake --install build/windows-i686 --prefix "$prefix" || return 1
  local f missing=0
  for f in bin/TavrixAlg.dll include/tavrixalg.h lib/TavrixAlg.def lib/TavrixAlg.lib lib/libTavrixAlg.dll.a; do
    [ -f "$prefix/$f" ] || { echo "not installed: $f"; missing=1; }
  done
  [ "$missing" -eq 0 ] && echo "installed: TavrixAlg.dll, tavrixalg.h, TavrixAlg.def, TavrixAlg.lib, libTavrixAlg.dll.a"
}

run_under_wine() {
  "$wine_dir/wine64" build/windows-x64/tests/platform/tavrix_call_runner.exe
}

check "32-bit DLL builds" build_preset windows-i686
check "32-bit export table" ctest --test-dir build/windows-i686 --output-on-failure
check "32-bit install for Windows hosts" installs_for_hosts
check "64-bit DLL and host program build" build_preset windows-x64
check "64-bit export table" ctest --test-dir build/windows-x64 --output-on-failure
check "reference answers (64-bit Linux)" prepare_reference
check "wine starts" start_wine host_program_answers
check "wine answers match 64-bit Linux" compare_streams wine64 -- run_under_wine
stop_wine

finish_stage windows
