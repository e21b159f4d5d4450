# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Sourced by scripts/test.d/36-windows-tools.sh. compare_batch_outputs DIR
# LINUX_TOOL -- WINDOWS_TOOL...: runs simulate, replay (both estimators), eval
# and plot with each tool on the demo's mixed recording and on a faulty one
# (dropped, repeated and faulty records), in DIR/linux and DIR/windows, and
# compares every output file byte for byte and every exit status.
compare_batch_outputs() {
  local dir=$1 linux_tool=$2
  shift 3
  local side faults=0
  rm -rf "$dir"
  mkdir -p "$dir/linux" "$dir/windows"
  for side in linux windows; do
    local out=$dir/$side
    local tool=("$linux_tool")
    [ "$side" = windows ] && tool=("$@")
    # run STDOUT ARGS...: one command, its standard output into STDOUT.
    run() {
      local stdout=$1
      shift
      "${tool[@]}" "$@" >"$out/$stdout" 2>>"$out/stderr"
      echo "$* -> $?" | sed "s#$out/##g" >>"$out/exit-codes"
    }
    run simulate.out simulate --profile mixed --seed 1 --out "$out/mixed"
    run simulate-faulty.out simulate --profile turns --seed 5 --drop-rate 0.01 --repeat-rate 0.01 --fault-rate 0.02 --format 1 \
      --out "$out/faulty"
    local rec
    for rec in mixed faulty; do
      run $rec.replay.out replay "$out/$rec.raw" "$out/$rec.cal" --no-zero-at-start --out "$out/$rec.csv"
      run $rec.kalman.out replay "$out/$rec.raw" "$out/$rec.cal" --no-zero-at-start --estimator kalman --out "$out/$rec.kalman.csv"
      run $rec.quaternion.out replay "$out/$rec.raw" "$out/$rec.cal" --output-mode quaternion --fixed --smoothing 3 \
        --out "$out/$rec.quaternion.csv"
      run $rec.eval.json eval "$out/$rec.csv" "$out/$rec.truth.csv" --json
      run $rec.kalman.eval.txt eval "$out/$rec.kalman.csv" "$out/$rec.truth.csv"
      run $rec.plot.out plot "$out/$rec.csv" "$out/$rec.truth.csv" --out "$out/$rec.svg"
    done
    # Standard streams: the stream in, the CSV out, bytes unchanged.
    "${tool[@]}" replay - "$out/mixed.cal" --out - <"$out/mixed.raw" >"$out/mixed.stdout.csv" 2>>"$out/stderr"
    echo "replay - -> $?" >>"$out/exit-codes"
  done
  local f name
  for f in "$dir/linux"/*; do
    name=$(basename "$f")
    [ "$name" = stderr ] && continue
    if ! cmp -s "$f" "$dir/windows/$name"; then
      echo "differs: $name ($(wc -c <"$f") bytes on Linux, $(wc -c <"$dir/windows/$name" 2>/dev/null || echo 0) on Windows)"
      faults=$((faults + 1))
    fi
  done
  echo "$(ls "$dir/linux" | grep -vc '^stderr$') outputs compared, $faults differ"
  [ "$faults" -eq 0 ]
}

# What only a POSIX system has: its signals, device paths, scratch folder and
# terminals, and Debian's packages. A Windows user can act on none of it.
POSIX_WORDS='SIG(INT|TERM|HUP|USR1|USR2|PIPE|KILL)|/dev/|TMPDIR|/tmp\b|pseudo-terminal|tail -f|Debian package'

# windows_words FILE: the file names nothing of POSIX_WORDS (CR LF or LF).
windows_words() {
  ! tr -d '\r' <"$1" | grep -Eq "$POSIX_WORDS"
}

# compare_tool_outputs DIR LINUX_TOOL WINE64 WINDOWS_TOOL: the whole table of
# tests/scripts/tool_outputs.sh (every command, help texts, the bad-input and
# usage cases) run by each tool into DIR/linux and DIR/windows: the same files
# written, every exit code, standard output and written file byte for byte,
# standard error the same text (Windows ends its lines with CR LF); where the
# Linux text names a signal or a device path (help texts), the Windows text
# differs in the system's words and names none of them. The demo's
# report names its folder as the system writes paths (Z:\...\demo\ under wine).
compare_tool_outputs() {
  local dir=$1 linux_tool=$2 wine64=$3 windows_tool=$4 faults=0 f name
  tests/scripts/tool_outputs.sh "$linux_tool" "$dir/linux" || return 1
  TAVRIX_RUN_WITH=$wine64 tests/scripts/tool_outputs.sh "$windows_tool" "$dir/windows" || return 1
  local windows_dir
  windows_dir="Z:$(realpath "$dir/windows" | tr / '\\')"
  if ! diff <(cd "$dir/linux" && ls) <(cd "$dir/windows" && ls) >/dev/null; then
    echo "different files written:"
    diff <(cd "$dir/linux" && ls) <(cd "$dir/windows" && ls)
    faults=$((faults + 1))
  fi
  for f in "$dir/linux"/*; do
    name=$(basename "$f")
    [ -f "$dir/windows/$name" ] || continue
    case "$name" in
      listing.txt) continue ;;
      help*.out) if windows_words "$f"; then cmp -s "$f" "$dir/windows/$name"; else windows_words "$dir/windows/$name"; fi ;;
      err-none.err | err-unknown.err) if windows_words "$f"; then
        tr -d '\r' <"$dir/windows/$name" | cmp -s - "$f"
      else
        windows_words "$dir/windows/$name"
      fi ;;
      *.err) tr -d '\r' <"$dir/windows/$name" | cmp -s - "$f" ;;
      demo.out) sed -e "s|$(printf '%s' "$windows_dir" | sed 's/[\\]/\\\\/g')|OUT_DIR|g" -e 's|\\|/|g' \
        "$dir/windows/$name" | cmp -s - "$f" ;;
      *) cmp -s "$f" "$dir/windows/$name" ;;
    esac || {
      echo "differs: $name"
      faults=$((faults + 1))
    }
  done
  echo "$(ls "$dir/linux" | grep -c '\.rc$') cases, $(grep -lv '^0$' "$dir/linux"/*.rc | wc -l) of them" \
    "refused or failed; $(ls "$dir/linux" | wc -l) files compared, $faults differ"
  [ "$faults" -eq 0 ]
}
