# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Sourced by the platform stages of scripts/test.d, from the repository root.
#
# The reference for every platform comparison is this machine's own build
# (64-bit Linux, the main suite's build/dev): it writes the generated call
# stream and answers it, and the recorded sequences under tests/data/recorded
# as well, once for all stages. A stage runs the same streams through its
# platform's build and compares.
#
# Stages may run side by side (scripts/test): a build tree two stages use is
# only configured and built under its lock, see `locked`.

PLATFORM_REFERENCE=build/dev
PLATFORM_STREAMS=$PLATFORM_REFERENCE/streams
# A stage run alone builds with every core, as scripts/test does.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

stage_passed=0
stage_failed=0

# check NAME COMMAND...: runs one check, counts it and says how it went and
# how long it took, so a slow stage shows which of its checks the time went to.
check() {
  local name=$1 began=$SECONDS
  shift
  echo "--- $name"
  if "$@"; then
    stage_passed=$((stage_passed + 1))
    echo "--- $name ($((SECONDS - began)) s)"
  else
    echo "--- FAILED: $name ($((SECONDS - began)) s)"
    stage_failed=$((stage_failed + 1))
  fi
}

# quietly LOG COMMAND...: runs a build step, showing its output only if it fails.
quietly() {
  local log=$1
  shift
  mkdir -p "$(dirname "$log")"
  if "$@" >"$log" 2>&1; then
    return 0
  fi
  tail -n 40 "$log"
  echo "(whole output in $log)"
  return 1
}

# locked NAME COMMAND...: runs COMMAND (a function too) holding the lock of
# build/NAME, waiting while another stage holds it.
locked() {
  local name=$1
  shift
  mkdir -p build/locks
  (flock 9 && "$@") 9>"build/locks/$name"
}

# configure_and_build PRESET [TARGET...]: all of PRESET's tree, or the targets named.
configure_and_build() {
  local preset=$1
  shift
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  quietly "build/$preset.log" cmake --preset "$preset" &&
    quietly "build/$preset.log" cmake --build "build/$preset" "${targets[@]}"
}

# build_preset PRESET [TARGET...]: configures and builds one of the cross
# presets (only the targets named, if any) under the tree's lock.
build_preset() {
  locked "$1" configure_and_build "$@"
}

# dev_targets_built TARGET...: the main suite's tree holds these targets. The
# main suite builds the whole tree under the same lock, so a stage running
# beside it waits for that build and then finds them made; a stage run alone
# configures and builds just them.
dev_targets_built() {
  locked dev dev_targets_built_unlocked "$@"
}
dev_targets_built_unlocked() {
  [ -f build/dev/CMakeCache.txt ] || quietly build/dev-stage.log cmake --preset dev || return 1
  quietly build/dev-stage.log cmake --build build/dev --target "$@"
}

# The Linux tool a Windows one is compared with (the main suite builds it).
linux_tool_built() {
  dev_targets_built tavrix
}

# newer_than_stamp STAMP FILE...: some FILE is newer than STAMP, or STAMP is missing.
newer_than_stamp() {
  local stamp=$1
  shift
  [ -f "$stamp" ] || return 0
  [ -n "$(find "$@" -newer "$stamp" 2>/dev/null | head -n 1)" ]
}

# Writes the streams and their reference answers, once for all stages: a
# later stage finds them made from the same programs and leaves them alone
# (rewriting them would change files another stage may be reading).
prepare_reference() {
  dev_targets_built tavrix_call_runner tavrix_platform_stream && locked streams reference_streams
}
reference_streams() {
  local runners=$PLATFORM_REFERENCE/tests/platform stamp=$PLATFORM_STREAMS/.linux64-made
  if newer_than_stamp "$stamp" "$runners/tavrix_platform_stream" "$runners/tavrix_call_runner" tests/data/recorded; then
    rm -rf "$PLATFORM_STREAMS"
    mkdir -p "$PLATFORM_STREAMS"
    "$runners/tavrix_platform_stream" >"$PLATFORM_STREAMS/generated.scn" || return 1
    local scn
    for scn in tests/data/recorded/*.scn; do
      [ -e "$scn" ] && cp "$scn" "$PLATFORM_STREAMS/"
    done
    for scn in "$PLATFORM_STREAMS"/*.scn; do
      "$runners/tavrix_call_runner" <"$scn" >"${scn%.scn}.linux64" || return 1
    done
    touch "$stamp"
  fi
  echo "reference answers for $(ls "$PLATFORM_STREAMS"/*.scn | wc -l) streams" \
    "($(grep -c '^compute' "$PLATFORM_STREAMS/generated.scn") records in the generated one)"
}

# compare_streams SUFFIX [--exact] [--reference REF] -- RUNNER...: runs every
# stream through RUNNER into NAME.SUFFIX and compares each with the reference
# answers (NAME.linux64, or NAME.REF written by an earlier compare_streams).
compare_streams() {
  local suffix=$1 exact="" reference=linux64
  shift
  [ "$1" = --exact ] && { exact=--exact; shift; }
  [ "$1" = --reference ] && { reference=$2; shift 2; }
  [ "$1" = -- ] && shift
  local scn faults=0
  for scn in "$PLATFORM_STREAMS"/*.scn; do
    if ! "$@" <"$scn" >"${scn%.scn}.$suffix"; then
      echo "$(basename "$scn"): the runner failed"
      faults=$((faults + 1))
      continue
    fi
    python3 tests/platform/compare_answers.py $exact "$scn" "${scn%.scn}.$reference" "${scn%.scn}.$suffix" ||
      faults=$((faults + 1))
  done
  [ "$faults" -eq 0 ]
}

# use_wine_prefix PREFIX: runs wine (64-bit) with its prefix in the build
# tree, never ~/.wine; wine_dir holds wine64 and wineserver.
use_wine_prefix() {
  wine_dir=$(dirname "$(dpkg -L wine64 | grep -m1 '/wine64$')")
  export WINEPREFIX=$PWD/$1
  export WINEDEBUG=-all
  # No prompts for the .NET and HTML runtimes: a console program needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The first start builds the prefix, and on a machine where wine never ran
# wineboot may exit non-zero although the prefix it leaves works (it also
# tries the 32-bit half, which is not installed). So wine is judged by what
# matters: once the prefix is complete and the wineserver has finished, the
# stage's own program must run and answer. A failed first start is retried once.
prefix_complete() {
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] &&
    [ -d "$WINEPREFIX/drive_c/windows/system32" ]
}

start_wine_once() {
  "$wine_dir/wine64" wineboot -i >"$WINEPREFIX.boot.log" 2>&1 ||
    echo "(wineboot -i exited with $?; judging wine by the stage's program)"
  "$wine_dir/wineserver" -w
  prefix_complete && "$@"
}

# start_wine CHECK...: builds or updates the prefix; CHECK must then succeed.
start_wine() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  start_wine_once "$@" && return 0
  echo "wine did not answer on its first start; once more"
  "$wine_dir/wineserver" -k 2>/dev/null
  "$wine_dir/wineserver" -w
  start_wine_once "$@" || { tail -n 20 "$WINEPREFIX.boot.log"; return 1; }
}

# Ends this prefix's wineserver once its programs have finished.
stop_wine() {
  "$wine_dir/wineserver" -w
}

finish_stage() {
  echo "$1: $stage_passed passed, $stage_failed failed"
  [ "$stage_failed" -eq 0 ]
}

# The Kalman runner's reference answers (64-bit Linux) to every stream, as
# NAME.kalman-linux64, once for all stages as above.
prepare_kalman_reference() {
  dev_targets_built tavrix_kalman_runner && locked streams kalman_reference_streams
}
kalman_reference_streams() {
  local runner=$PLATFORM_REFERENCE/tests/platform/tavrix_kalman_runner stamp=$PLATFORM_STREAMS/.kalman-linux64-made
  newer_than_stamp "$stamp" "$runner" "$PLATFORM_STREAMS/.linux64-made" || return 0
  local scn
  for scn in "$PLATFORM_STREAMS"/*.scn; do
    "$runner" <"$scn" >"${scn%.scn}.kalman-linux64" || return 1
  done
  touch "$stamp"
}

# compare_kalman_streams SUFFIX [--reference REF] [--absolute A] -- RUNNER...:
# runs every stream through a Kalman RUNNER into NAME.SUFFIX and compares each
# with NAME.REF (kalman-linux64 unless given): identical but for floats one ulp
# apart, or A apart in value when given.
compare_kalman_streams() {
  local suffix=$1 reference=kalman-linux64 absolute=()
  shift
  [ "$1" = --reference ] && { reference=$2; shift 2; }
  [ "$1" = --absolute ] && { absolute=(--absolute "$2"); shift 2; }
  [ "$1" = -- ] && shift
  local scn faults=0
  for scn in "$PLATFORM_STREAMS"/*.scn; do
    if ! "$@" <"$scn" >"${scn%.scn}.$suffix"; then
      echo "$(basename "$scn"): the Kalman runner failed"
      faults=$((faults + 1))
      continue
    fi
    python3 tests/platform/compare_kalman_answers.py "${absolute[@]}" "${scn%.scn}.$reference" "${scn%.scn}.$suffix" ||
      faults=$((faults + 1))
  done
  [ "$faults" -eq 0 ]
}
