#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Runs every tavrix command on a fixed set of inputs and keeps what each one
# printed, wrote and exited with, one file per case, in OUT_DIR. Two builds'
# folders compared with `diff -r` show any byte a change of the tool's code
# changed:
#   tests/scripts/tool_outputs.sh /path/to/old/tavrix /tmp/old
#   tests/scripts/tool_outputs.sh build/dev/tools/tavrix /tmp/new
#   diff -r /tmp/old /tmp/new
# TAVRIX_RUN_WITH names a program that runs TAVRIX (wine64 for tavrix.exe).
set -uo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 TAVRIX OUT_DIR" >&2
  exit 2
fi
tool=("$(realpath "$1")")
[ -n "${TAVRIX_RUN_WITH:-}" ] && tool=("$TAVRIX_RUN_WITH" "${tool[@]}")
out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# run NAME ARGS...: the command's standard output, standard error and exit
# code as NAME.out, NAME.err and NAME.rc. Files it writes stay in the folder.
run() {
  local name=$1
  shift
  run_in "$name" /dev/null "$@"
}
# run_in NAME INPUT ARGS...: the same with INPUT on standard input.
run_in() {
  local name=$1 input=$2 status
  shift 2
  "${tool[@]}" "$@" >"$name.out" 2>"$name.err" <"$input"
  status=$?
  # Under a loader (wine on a busy machine) a start now and then fails before
  # the program runs: an exit code and not a byte of output, which the tool
  # itself never gives. Such a case runs once more, and says so.
  if [ -n "${TAVRIX_RUN_WITH:-}" ] && [ "$status" -ne 0 ] && [ ! -s "$name.out" ] && [ ! -s "$name.err" ]; then
    echo "$name: exit $status without output under $(basename "$TAVRIX_RUN_WITH"); run once more" >&2
    "${tool[@]}" "$@" >"$name.out" 2>"$name.err" <"$input"
    status=$?
  fi
  echo $status >"$name.rc"
}

# Help texts and the version.
run help --help
run version --version
for c in simulate replay eval plot demo live emulate calibrate start; do
  run "help-$c" "$c" --help
  run "help2-$c" help "$c"
done
run list-profiles simulate --list-profiles

# Recordings: every profile, both formats, and link faults.
for p in still pan shake nod tilt turns vertical mixed; do
  run "sim-$p" simulate --profile "$p" --seconds 6 --seed 3 --out "rec-$p"
done
run sim-mixed-f1 simulate --profile mixed --format 1 --out rec-mixed-f1
run sim-faulty simulate --profile mixed --seconds 20 --seed 7 --drop-rate 0.02 --repeat-rate 0.02 \
  --fault-rate 0.02 --noise 0.001 --bias 0.03 --drift 0.003 --dip 45 --out rec-faulty
run sim-stdout simulate --profile nod --seconds 2 --out-raw - --out-cal nod.cal --out-truth nod.truth.csv

# Replay: both estimators, every output form, frames and options.
for r in mixed mixed-f1 faulty turns vertical; do
  run "replay-$r" replay "rec-$r.raw" "rec-$r.cal" --no-zero-at-start --out "replay-$r.csv"
  run "replay-kalman-$r" replay "rec-$r.raw" "rec-$r.cal" --estimator kalman --out "replay-kalman-$r.csv"
done
run replay-default replay rec-mixed.raw rec-mixed.cal
run replay-matrix replay rec-mixed.raw rec-mixed.cal --output-mode matrix --fixed --hold --smoothing 3
run replay-quat replay rec-faulty.raw rec-faulty.cal --output-mode quaternion --gyro x --reference 10,20,30 \
  --alignment -5,3,170
run replay-gyro-none replay rec-tilt.raw rec-tilt.cal --gyro none --no-zero-at-start --smoothing 0
run replay-kalman-quat replay rec-turns.raw rec-turns.cal --estimator kalman --output-mode quaternion
run replay-kalman-matrix replay rec-turns.raw rec-turns.cal --estimator kalman --output-mode matrix
run replay-offline replay rec-faulty.raw rec-faulty.cal --estimator kalman --offline --with-uncertainty \
  --out replay-offline.csv
run_in replay-offline-stdin rec-mixed.raw replay - rec-mixed.cal --estimator kalman --offline
run err-replay-offline replay rec-pan.raw rec-pan.cal --offline
run_in replay-stdin rec-pan.raw replay - rec-pan.cal --no-zero-at-start

# Eval and plot.
for r in mixed faulty turns; do
  run "eval-$r" eval "replay-$r.csv" "rec-$r.truth.csv"
  run "eval-json-$r" eval "replay-$r.csv" "rec-$r.truth.csv" --json
  run "eval-kalman-$r" eval "replay-kalman-$r.csv" "rec-$r.truth.csv" --json --moving-only --threshold 3
done
run eval-mismatch eval replay-mixed.csv rec-turns.truth.csv
run plot-mixed plot replay-mixed.csv rec-mixed.truth.csv --out plot-mixed.svg
run plot-range plot replay-faulty.csv rec-faulty.truth.csv --out plot-range.svg --title "Faults" --from 2 --to 12
run plot-stdout plot replay-kalman-turns.csv rec-turns.truth.csv --out -

# Calibration: a fit from a turned unit with iron near it, and a refusal.
run sim-dance simulate --profile dance --seconds 60 --seed 3 --mag-distortion 0.5 --out rec-dance \
  --out-true-cal rec-dance.true.cal
run calibrate-dance calibrate rec-dance.raw rec-dance.cal --out new-dance.cal
run calibrate-refused calibrate rec-pan.raw rec-pan.cal --out refused.cal
run err-calibrate-noout calibrate rec-pan.raw rec-pan.cal
run err-calibrate-cal calibrate rec-pan.raw rec-pan.truth.csv --out x.cal

# The demo, and a live run from a file on standard input.
run demo demo --out demo
run_in live-stdin rec-mixed.raw live rec-mixed.cal --input - --out live-mixed.csv --no-zero-at-start

# Usage and file errors.
run err-none
run err-unknown frobnicate
run err-sim-noout simulate
run err-sim-seconds simulate --seconds 0 --out x
run err-sim-seconds-hex simulate --seconds 0x10 --out x
run err-sim-seed simulate --seed 0x10 --out x
run err-sim-profile simulate --profile nope --out x
run err-sim-rate simulate --drop-rate 2 --out x
run err-sim-format simulate --format 2 --out x
run err-sim-extra simulate --out x extra
run err-replay-args replay
run err-replay-missing replay nothing.raw nothing.cal
run err-replay-ref replay rec-pan.raw rec-pan.cal --reference 1,2
run err-replay-ref-huge replay rec-pan.raw rec-pan.cal --reference 1e300,0,0
run err-replay-smoothing replay rec-pan.raw rec-pan.cal --smoothing 11
run err-replay-mode replay rec-pan.raw rec-pan.cal --output-mode euler
run err-replay-gyro replay rec-pan.raw rec-pan.cal --gyro z
run err-replay-estimator replay rec-pan.raw rec-pan.cal --estimator other
run err-replay-unknown replay rec-pan.raw rec-pan.cal --frob
run err-replay-short-cal replay rec-pan.raw rec-pan.truth.csv
run err-replay-same replay rec-pan.raw rec-pan.cal --out rec-pan.raw
run err-eval-args eval replay-mixed.csv
run err-eval-threshold eval replay-mixed.csv rec-mixed.truth.csv --threshold -1
run err-eval-bad eval rec-mixed.truth.csv replay-mixed.csv
run err-plot-range plot replay-mixed.csv rec-mixed.truth.csv --from 5 --to 2 --out x.svg
run err-plot-ext plot replay-mixed.csv rec-mixed.truth.csv --out x.gif
run err-live-nosource live rec-pan.cal
run err-live-unit live rec-pan.cal --input - --unit 4
run err-live-baud live rec-pan.cal --device /dev/null --baud 7
run err-emulate-args emulate
run err-emulate-rate emulate --simulate mixed --corrupt-rate 3
run err-demo-extra demo extra
# The folder's own path is the one thing that differs between runs.
sed -i "s|$PWD|OUT_DIR|g" ./*.out ./*.err
# The listing of what was written does not. (The listing itself is left
# out: ls runs while the shell creates it, and sees it or not.)
ls -l --time-style=+ . | awk '$NF != "listing.txt" {print $1, $5, $NF}' >listing.txt
exit 0
