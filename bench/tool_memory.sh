#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tool_memory.sh TAVRIX [SECONDS] [DIR]
#
# Runs a long simulated recording (default a day) through simulate, replay,
# eval and plot under /usr/bin/time -v and prints, per command, its peak
# resident memory and wall time: the figures in bench/README.md. The files
# (about 1.5 GB for a day) go into DIR (default a fresh folder under /tmp)
# and are removed at the end.
set -euo pipefail
tool=$1 seconds=${2:-86400}
dir=${3:-$(mktemp -d /tmp/tavrix-memory-XXXXXX)}
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT

measure() {
  local name=$1
  shift
  /usr/bin/time -v "$@" 2>"$dir/$name.time" >/dev/null || { cat "$dir/$name.time" >&2; exit 1; }
  local rss wall
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$dir/$name.time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$dir/$name.time")
  printf '%-9s %8.1f MB  %s\n' "$name" "$(echo "$rss / 1024" | bc -l)" "$wall"
}

echo "recording: $seconds s, $((seconds * 160)) records"
measure simulate "$tool" simulate --profile mixed --seconds "$seconds" --out "$dir/run"
measure replay "$tool" replay "$dir/run.raw" "$dir/run.cal" --no-zero-at-start --out "$dir/run.csv"
measure eval "$tool" eval "$dir/run.csv" "$dir/run.truth.csv"
measure plot "$tool" plot "$dir/run.csv" "$dir/run.truth.csv" --out "$dir/run.svg"
ls -l "$dir" | awk 'NR > 1 && $9 ~ /^run\./ {printf "  %-14s %6.0f MB\n", $9, $5 / 1048576}'
