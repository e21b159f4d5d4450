#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# measure_windows_maths.sh: what the Windows DLLs' maths means for their
# answers, measured on this machine's own x87 and SSE units (qemu cannot say:
# it computes the x87 sine and cosine through the host's double functions).
# Runs every call stream through the 64-bit Linux library three times: with
# the C library's maths (the reference), with the MinGW runtime's x87 code
# for sin, cos and atan2, and with the sources built into the DLLs; prints
# how many maths calls and how many results differ, and by how much.
# Needs the reference (tests/platform/stage_support.sh prepare_reference) and
# a configured windows preset (for the unpacked maths sources).
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

dbl64=$(ls -d build/windows-i686/glibc-*/sysdeps/ieee754/dbl-64 | head -n 1)
shim=src/windows_maths/glibc_shim
out=build/maths-models
mkdir -p "$out"
sources=("$dbl64"/{s_sin.c,s_sincos.c,sincostab.c,branred.c,s_atan.c,e_atan2.c,e_asin.c})
cc -O2 -fPIC -shared -ffp-contract=off -std=gnu11 -w -I"$shim" -I"$dbl64" -o "$out/maths_models.so" \
  tests/platform/maths_models.c "${sources[@]}" -Wl,--no-as-needed -ldl -lm

runner=$PLATFORM_REFERENCE/tests/platform/tavrix_call_runner
for model in x87 builtin; do
  echo "== $model"
  for scn in "$PLATFORM_STREAMS"/*.scn; do
    TAVRIX_MATHS_MODEL=$model LD_PRELOAD=$PWD/$out/maths_models.so "$runner" <"$scn" \
      >"${scn%.scn}.$model" 2>"$out/$(basename "${scn%.scn}").$model.log"
    echo "$(basename "$scn"): $(cat "$out/$(basename "${scn%.scn}").$model.log")"
    python3 tests/platform/compare_answers.py "$scn" "${scn%.scn}.linux64" "${scn%.scn}.$model" | tail -n 1 || true
  done
done

# The published conformance sequences, where this checkout has them beside it:
# byte for byte, as the conformance check compares.
conformance=../shared/conformance
[ -d "$conformance" ] || exit 0
cc -O2 -o "$out/harness" "$conformance/harness.c" -ldl
names=$(awk 'NF && $1 !~ /^#/ {print $1}' "$conformance/scenarios/corpus_manifest.txt")
library=$PWD/$PLATFORM_REFERENCE/src/libtavrixalg.so
for model in x87 builtin; do
  echo "== conformance sequences, $model"
  rm -rf "$out/conformance-$model"
  mkdir -p "$out/conformance-$model/ref"
  for n in $names; do
    b=${n%.scn}
    cp "$conformance/expected/$b.txt" "$out/conformance-$model/ref/$b.txt"
    : >"$out/conformance-$model/ref/$b.nan"
    TAVRIX_MATHS_MODEL=$model LD_PRELOAD=$PWD/$out/maths_models.so "$out/harness" "$library" \
      "$conformance/scenarios/$n" >"$out/conformance-$model/$b.impl" 2>"$out/conformance-$model/$b.err"
    echo $? >"$out/conformance-$model/$b.rc"
    echo "$b: $(grep maths_models "$out/conformance-$model/$b.err")"
  done
  python3 "$conformance/tcompare.py" --batch "$out/conformance-$model/ref" "$out/conformance-$model" $names | tail -n 1 || true
done
