#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The tools on 64-bit Windows, under wine: the platform layer's tests built
# with MinGW, with a pseudo-terminal linked into the prefix as COM5 (its far
# end sends every byte back) and a terminal as standard input, so that wine
# gives the program a console to deliver Ctrl-C on; tavrix.exe against the
# Linux tool on the batch commands and the whole table of bad inputs; and
# tavrix.exe tracking live over COM5 into a CSV, opentrack and the page,
# which the system's chromium loads; and tavrix.exe started with no arguments
# as from Explorer, its start page driven by chromium over COM5.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh
source tests/tools_platform/compare_batch_outputs.sh

scripts/install-deps windows live || exit 1

use_wine_prefix build/windows-x64-tools/wineprefix
platform_tests=build/windows-x64-tools/tests/tools_platform/tavrix_tool_platform_tests.exe
com5=$WINEPREFIX/dosdevices/com5

platform_tests_start() {
  "$wine_dir/wine64" "$platform_tests" --gtest_list_tests >/dev/null 2>&1
}

# Runs every test with COM5 on an echoing pseudo-terminal; the serial line's
# tests must have run, not been skipped.
platform_tests_pass() {
  local log=build/windows-x64-tools/platform-tests.log
  python3 tests/tools_platform/pty_echo.py "$com5" >/dev/null &
  local echo_pid=$! waited=0
  while [ ! -L "$com5" ] && [ $waited -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  # `script` gives the program a terminal as standard input; its output goes to the log.
  TAVRIX_TEST_SERIAL_PORT=COM5 WINE64="$wine_dir/wine64" PROGRAM="$platform_tests" LOG="$log" \
    timeout 300 script -qec '"$WINE64" "$PROGRAM" >"$LOG" 2>&1' /dev/null >/dev/null
  local status=$?
  kill "$echo_pid" 2>/dev/null
  wait "$echo_pid" 2>/dev/null
  grep -E '^\[  (PASSED|FAILED|SKIPPED) ' "$log"
  if [ $status -ne 0 ]; then
    grep -B 12 -E '^\[  FAILED  \]' "$log" | head -n 60
    echo "(whole output in $log)"
    return 1
  fi
  grep -q '^\[       OK \] SerialLine.CarriesEveryByteUnchanged' "$log" ||
    { echo "the serial line's tests did not run (see $log)"; return 1; }
}

# Ctrl-C typed on the program's terminal, as a user presses it: wine's console
# turns it into a CTRL_C_EVENT for the program's handler.
ctrl_c_reaches_the_program() {
  local log=build/windows-x64-tools/ctrl-c.log
  TAVRIX_TEST_PRESS_CTRL_C=1 python3 tests/tools_platform/console_ctrl_c.py "waiting for Ctrl-C" 120 \
    "$wine_dir/wine64" "$platform_tests" --gtest_filter='StopSignals.CtrlC*' --gtest_color=no >"$log" 2>&1 ||
    { tail -c 2000 "$log"; return 1; }
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$log" | tr -d '\r' | grep -aq 'OK.*StopSignals.CtrlCPressedOnTheTerminal' ||
    { echo "the Ctrl-C test did not run (see $log)"; return 1; }
  echo "Ctrl-C on the console reached the program's handler"
}

tools_match_linux() {
  compare_batch_outputs "$PWD/build/windows-x64-tools/compare" "$PWD/build/dev/tools/tavrix" -- \
    "$wine_dir/wine64" "$PWD/build/windows-x64-tools/tools/tavrix.exe"
}

check "tavrix.exe and the platform layer tests build (MinGW x86_64, posix threads)" build_preset windows-x64-tools
check "wine starts" start_wine platform_tests_start
check "platform layer under wine: COM5 on a pseudo-terminal, sockets, Ctrl-C, files" platform_tests_pass
check "Ctrl-C typed on the console stops the program" ctrl_c_reaches_the_program
check "Linux tavrix for reference" linux_tool_built
tools_table_matches_linux() {
  compare_tool_outputs "$PWD/build/windows-x64-tools/tool-outputs" "$PWD/build/dev/tools/tavrix" \
    "$wine_dir/wine64" "$PWD/build/windows-x64-tools/tools/tavrix.exe"
}

# Every help text and the PNG message in the Windows words: a run stops with
# Ctrl-C or by closing the window, serial lines are COM ports, scratch files go
# to %TEMP%, the page recentres; nothing of POSIX_WORDS.
help_speaks_windows() {
  local dir=$PWD/build/windows-x64-tools/help-words exe=$PWD/build/windows-x64-tools/tools/tavrix.exe c faults=0
  rm -rf "$dir" && mkdir -p "$dir"
  for c in help simulate replay eval plot demo live record emulate calibrate; do
    if [ "$c" = help ]; then "$wine_dir/wine64" "$exe" help >"$dir/$c.txt" 2>&1; else
      "$wine_dir/wine64" "$exe" "$c" --help >"$dir/$c.txt" 2>&1; fi
    windows_words "$dir/$c.txt" || {
      echo "tavrix.exe $c --help names: $(tr -d '\r' <"$dir/$c.txt" | grep -Eo "$POSIX_WORDS" | sort -u | tr '\n' ' ')"
      faults=$((faults + 1))
    }
  done
  grep -q "Ctrl-C.* closing the window" "$dir/live.txt" && grep -q '"zero here" button' "$dir/live.txt" &&
    grep -q "Device Manager" "$dir/live.txt" && grep -q "%TEMP%" "$dir/replay.txt" &&
    grep -q "tcp-listen, required here" "$dir/emulate.txt" || {
    echo "the Windows words are missing from live, replay or emulate --help (see $dir)"
    faults=$((faults + 1))
  }
  printf 'index,time_s,answer,azimuth_deg,elevation_deg,roll_deg\n0,0.0,1,1,2,3\n1,0.5,1,2,3,4\n' >"$dir/r.csv"
  (cd "$dir" && "$wine_dir/wine64" "$exe" plot r.csv --out p.png >png.out 2>png.err)
  local status=$?
  if [ $status -ne 1 ] || ! windows_words "$dir/png.err" || ! grep -q "open it in a browser" "$dir/png.err" ||
    [ -e "$dir/p.png" ]; then
    echo "plot --out p.png: exit $status, $(tr -d '\r' <"$dir/png.err")"
    faults=$((faults + 1))
  fi
  echo "10 help texts and the PNG message checked, $faults faults"
  [ $faults -eq 0 ]
}

live_over_com5() {
  timeout 600 python3 tests/tools_platform/live_over_com_port.py "$PWD/build/dev/tools/tavrix" "$wine_dir/wine64" \
    "$PWD/build/windows-x64-tools/tools/tavrix.exe" "$PWD/build/windows-x64-tools/live-com5"
}

check "tavrix.exe: simulate, replay (both estimators), eval, plot, standard streams as on Linux" tools_match_linux
check "tavrix.exe: every command's outputs and exit codes on the bad-input table as on Linux" tools_table_matches_linux
check "tavrix.exe: help texts and messages name no POSIX signal or device path" help_speaks_windows
check "tavrix.exe live over COM5 (a pseudo-terminal): CSV, opentrack, the page in chromium, Ctrl-C" live_over_com5

start_page_over_com5() {
  timeout 600 python3 tests/tools_platform/start_page_over_com_port.py "$PWD/build/dev/tools/tavrix" \
    "$wine_dir/wine64" "$PWD/build/windows-x64-tools/tools/tavrix.exe" "$PWD/build/windows-x64-tools/start-com5"
}
check "tavrix.exe with no arguments: the start page picks COM5, tracks, recentres, stops; settings kept" \
  start_page_over_com5
stop_wine

finish_stage windows-tools
