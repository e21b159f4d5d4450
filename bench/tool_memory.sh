#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tool_memory.sh TAVRIX [SECONDS] [DIR] [GB]
#
# Peak resident memory and wall time of every command, under /usr/bin/time -v:
# the figures in bench/README.md.
#
# 1. A long simulated recording (default a day) through simulate, replay, eval
#    and plot, and replay --estimator kalman --offline, whose scratch file
#    (about 10 bytes for each byte of the stream, 2.9 GB for a day) goes into
#    DIR as well.
# 2. A binary file of GB gigabytes (default 4; sparse, made with truncate, so it
#    costs no disk) wherever a command takes a file: the raw stream of replay,
#    live and emulate, the calibration of replay and live, either CSV of eval
#    and plot. The commands that serve until stopped (live, emulate) get
#    SIGTERM after 10 s. replay reads the whole stream (about a minute per GB).
#
# The files (about 1.5 GB for a day) go into DIR (default a fresh folder under
# /tmp) and are removed at the end.
set -euo pipefail
tool=$1 seconds=${2:-86400}
dir=${3:-$(mktemp -d /tmp/tavrix-memory-XXXXXX)}
gigabytes=${4:-4}
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT

# measure NAME EXPECTED-EXIT-CODES COMMAND...: EXPECTED is a list such as "0" or
# "1" or "0 124" (124: stopped by timeout, which the serving commands expect).
measure() {
  local name=$1 expected=$2
  shift 2
  local code=0
  /usr/bin/time -v "$@" 2>"$dir/$name.time" >/dev/null || code=$?
  if [[ " $expected " != *" $code "* ]]; then
    echo "$name: exit $code, expected $expected" >&2
    cat "$dir/$name.time" >&2
    exit 1
  fi
  local rss wall
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/$name.time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$dir/$name.time")
  printf '%-24s %8.1f MB  %8s  exit %s\n' "$name" "$(echo "$rss / 1024" | bc -l)" "$wall" "$code"
}

echo "recording: $seconds s, $((seconds * 160)) records"
measure simulate 0 "$tool" simulate --profile mixed --seconds "$seconds" --out "$dir/run"
measure replay 0 "$tool" replay "$dir/run.raw" "$dir/run.cal" --no-zero-at-start --out "$dir/run.csv"
measure eval 0 "$tool" eval "$dir/run.csv" "$dir/run.truth.csv"
measure "replay --offline" 0 env TMPDIR="$dir" "$tool" replay "$dir/run.raw" "$dir/run.cal" --estimator kalman \
  --offline --out "$dir/run.offline.csv"
measure plot 0 "$tool" plot "$dir/run.csv" "$dir/run.truth.csv" --out "$dir/run.svg"
ls -l "$dir" | awk 'NR > 1 && $9 ~ /^run\./ {printf "  %-14s %6.0f MB\n", $9, $5 / 1048576}'

# A whole number of 20-byte records, so that replay and emulate take it as a stream.
big=$dir/big.bin
truncate -s "${gigabytes}000000000" "$big"
echo "binary file: $gigabytes GB of zero bytes (sparse)"
measure "eval, as replay CSV" 1 "$tool" eval "$big" "$dir/run.truth.csv"
measure "eval, as truth CSV" 1 "$tool" eval "$dir/run.csv" "$big"
measure "plot, as replay CSV" 1 "$tool" plot "$big" "$dir/run.truth.csv" --out "$dir/big.svg"
measure "plot, as truth CSV" 1 "$tool" plot "$dir/run.csv" "$big" --out "$dir/big.svg"
measure "replay, as calibration" 1 "$tool" replay "$dir/run.raw" "$big" --out /dev/null
measure "live, as calibration" 1 "$tool" live "$big" --input "$dir/run.raw" --out /dev/null
measure "emulate, as stream" "0 124" timeout -s TERM 10 "$tool" emulate "$big" --tcp-listen 0
measure "live, as stream" "0 124" timeout -s TERM 10 "$tool" live "$dir/run.cal" --input "$big" --out /dev/null
measure "replay, as stream" 0 "$tool" replay "$big" "$dir/run.cal" --out /dev/null
