#!/usr/bin/env bash
# Windows: the 32-bit TavrixAlg.dll and its export table, then the same
# sources as a 64-bit DLL run by a Windows host program under wine (these
# machines cannot run 32-bit programs), its answers compared with 64-bit Linux.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps windows || exit 1

wine_dir=$(dirname "$(dpkg -L wine64 | grep -m1 '/wine64$')")
export WINEPREFIX=$PWD/build/windows-x64/wineprefix
export WINEDEBUG=-all
# No prompts for the .NET and HTML runtimes: a console program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

start_wine() {
  # The first start builds the prefix; later ones find it ready.
  "$wine_dir/wine64" wineboot -i >/dev/null 2>&1 && "$wine_dir/wineserver" -w
}

run_under_wine() {
  "$wine_dir/wine64" build/windows-x64/tests/platform/tavrix_call_runner.exe
}

check "32-bit DLL builds" build_preset windows-i686
check "32-bit export table" ctest --test-dir build/windows-i686 --output-on-failure
check "64-bit DLL and host program build" build_preset windows-x64
check "64-bit export table" ctest --test-dir build/windows-x64 --output-on-failure
check "reference answers (64-bit Linux)" prepare_reference
check "wine starts" start_wine
check "wine answers match 64-bit Linux" compare_streams wine64 -- run_under_wine
"$wine_dir/wineserver" -w

finish_stage windows
