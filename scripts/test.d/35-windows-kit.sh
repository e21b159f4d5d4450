#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The Windows kits: CPack makes one ZIP per architecture; each is unpacked and
# checked from its own files alone, as a Windows host developer would get it:
# its contents, licences and notices, the corresponding source of the LGPL
# part; a C host (tests/platform/call_runner.c, and kalman_runner.c for the
# Kalman DLL) compiled by clang for the MSVC ABI and linked by lld-link in
# MSVC mode against the kit's MSVC import libraries (x86 with /safeseh, x64),
# and the same hosts linked by MinGW against the kit's GNU import libraries.
# The 64-bit hosts run under wine with the kit's DLLs beside them, and their
# answers are compared with 64-bit Linux.
#
# No Microsoft compiler, C runtime or SDK is on these machines: the MSVC-mode
# hosts are compiled against stand-ins for the SDK's headers and linked
# against import libraries of msvcrt.dll and KERNEL32.dll made here
# (tests/platform/msvc_host). What that proves and what not: README, Windows.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps windows || exit 1

version=$(sed -n 's/^project(TavrixAlg VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$PWD/build/kit-check
msvc_host=tests/platform/msvc_host
wine_dir=$(dirname "$(dpkg -L wine64 | grep -m1 '/wine64$')")
export WINEPREFIX=$PWD/build/windows-x64/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# ARCH is x86 or x64; its preset and its kit's folder once unpacked.
preset_of() { [ "$1" = x86 ] && echo windows-i686 || echo windows-x64; }
kit_of() { echo "$work/TavrixAlg-$version-windows-$1"; }

make_kits() {
  local arch preset
  rm -rf "$work"
  mkdir -p "$work"
  # The x64 kit's tavrix.exe, from the tools' build (MinGW's "-posix" compilers).
  quietly build/windows-x64-tools.log cmake --preset windows-x64-tools &&
    quietly build/windows-x64-tools.log cmake --build build/windows-x64-tools -j 4 --target tavrix || return 1
  for arch in x86 x64; do
    preset=$(preset_of $arch)
    build_preset "$preset" && quietly "build/$preset.log" cpack --preset "$preset" || return 1
    (cd "$work" && cmake -E tar xf "../$preset/kit/TavrixAlg-$version-windows-$arch.zip") || return 1
    echo "$arch: $(du -k "build/$preset/kit/TavrixAlg-$version-windows-$arch.zip" | cut -f1) KiB zipped," \
      "$(find "$(kit_of $arch)" -type f | wc -l) files"
  done
}

# What ARCH's kit holds, file by file (the glibc sources are counted apart).
expected_files() {
  [ "$1" = x64 ] && printf '%s\n' bin/tavrix.exe licences/tool-third-party.txt
  cat <<EOF
LICENSE
NOTICE.txt
bin/TavrixAlg.dll
bin/libtavrixalg_kalman.dll
include/tavrix_kalman.h
include/tavrixalg.h
lib/TavrixAlg.def
lib/TavrixAlg.lib
lib/cmake/TavrixAlg/TavrixAlgConfig.cmake
lib/cmake/TavrixAlg/TavrixAlgConfigVersion.cmake
lib/cmake/TavrixAlg/TavrixAlgTargets-release.cmake
lib/cmake/TavrixAlg/TavrixAlgTargets.cmake
lib/libTavrixAlg.dll.a
lib/libtavrixalg_kalman.def
lib/libtavrixalg_kalman.dll.a
lib/libtavrixalg_kalman.lib
lib/pkgconfig/tavrixalg.pc
lib/pkgconfig/tavrixalg_kalman.pc
licences/LGPL-2.1.txt
licences/gcc-runtime.txt
licences/mingw-w64-runtime.txt
source/REBUILD.txt
source/TavrixAlg-$version-source.tar.gz
EOF
}

kit_contents() {
  local arch kit held faults=0
  for arch in x86 x64; do
    kit=$(kit_of $arch)
    held=$(cd "$kit" && find . -type f ! -path './source/glibc-2.36/*' | sed 's|^\./||' | sort)
    if [ "$held" != "$(expected_files $arch | sort)" ]; then
      echo "$arch: the kit holds other files than expected:"
      diff <(expected_files $arch | sort) <(echo "$held")
      faults=1
    fi
    # The LGPL part's corresponding source: every pinned file, as pinned.
    (cd "$kit/source/glibc-2.36" && sha256sum --quiet -c glibc-2.36.sha256 2>/dev/null) ||
      { echo "$arch: the glibc sources in the kit are not the pinned ones"; faults=1; }
    # The complete source of the DLLs, with what makes them.
    tar -tzf "$kit/source/TavrixAlg-$version-source.tar.gz" >"$work/source-$arch.list" || faults=1
    local f
    for f in src/windows_maths/windows_maths.c src/api/tavrixalg.def src/kalman/tavrixalg_kalman.def \
      src/windows_maths/glibc-2.36.sha256 CMakePresets.json LICENSE; do
      grep -qx "$f" "$work/source-$arch.list" || { echo "$arch: the source archive lacks $f"; faults=1; }
    done
    # The notice names every binary, every glibc file compiled, and each licence text it points to.
    for f in bin/TavrixAlg.dll bin/libtavrixalg_kalman.dll licences/LGPL-2.1.txt licences/gcc-runtime.txt \
      licences/mingw-w64-runtime.txt source/REBUILD.txt s_sin.c e_asin.c "glibc-source 2.36"; do
      grep -q "$f" "$kit/NOTICE.txt" || { echo "$arch: NOTICE.txt does not mention $f"; faults=1; }
    done
    grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$kit/licences/gcc-runtime.txt" ||
      { echo "$arch: the GCC runtime's notice lacks its exception"; faults=1; }
  done
  [ "$faults" -eq 0 ] && echo "both kits: files, pinned glibc sources, source archive and notices as expected"
}

# Import libraries of msvcrt.dll and KERNEL32.dll for the MSVC-mode hosts,
# where a Windows SDK would provide them.
sdk_stand_ins() {
  local arch=$1 machine=i386 dir=$work/sdk-$1
  [ "$arch" = x64 ] && machine=i386:x86-64
  mkdir -p "$dir"
  llvm-dlltool -m $machine -d $msvc_host/msvcrt.def -l "$dir/msvcrt.lib" &&
    if [ "$arch" = x86 ]; then
      llvm-dlltool -m i386 -k -d $msvc_host/kernel32.def -l "$dir/kernel32.lib"
    else
      sed 's/@[0-9]*$//' $msvc_host/kernel32.def >"$dir/kernel32.def" &&
        llvm-dlltool -m i386:x86-64 -d "$dir/kernel32.def" -l "$dir/kernel32.lib"
    fi
}

# msvc_link ARCH NAME SOURCE IMPORTLIB: compiles SOURCE for the MSVC ABI and
# links NAME.exe with lld-link against the kit's IMPORTLIB.
msvc_link() {
  local arch=$1 name=$2 source=$3 importlib=$4
  local kit target machine safeseh out=$work/msvc-$1
  kit=$(kit_of "$arch")
  if [ "$arch" = x86 ]; then
    target=i686-pc-windows-msvc machine=x86 safeseh=/safeseh
  else
    target=x86_64-pc-windows-msvc machine=x64 safeseh=""
  fi
  mkdir -p "$out"
  clang --target=$target -O2 -ffreestanding -nostdlibinc -isystem $msvc_host/include -I"$kit/include" \
    -c "$source" -o "$out/$name.obj" &&
    clang --target=$target -O2 -ffreestanding -nostdlibinc -isystem $msvc_host/include \
      -c $msvc_host/crt_start.c -o "$out/crt_start.obj" &&
    lld-link /nologo /machine:$machine $safeseh /subsystem:console /entry:mainCRTStartup /nodefaultlib \
      /out:"$out/$name.exe" "$out/$name.obj" "$out/crt_start.obj" "$kit/lib/$importlib" \
      "$work/sdk-$arch/msvcrt.lib" "$work/sdk-$arch/kernel32.lib"
}

# imports_of EXE DLL: the names EXE imports from DLL, sorted.
imports_of() {
  llvm-readobj --coff-imports "$1" | awk -v dll="$2" '
    /Name: / { inside = ($2 == dll) }
    inside && /Symbol: / { print $2 }' | sort
}

# expect_imports EXE DLL NAME...: EXE imports exactly these names from DLL.
expect_imports() {
  local exe=$1 dll=$2
  shift 2
  local got
  got=$(imports_of "$exe" "$dll")
  [ "$got" = "$(printf '%s\n' "$@" | sort)" ] && return 0
  echo "$(basename "$exe") imports from $dll: $(echo $got)"
  echo "expected: $*"
  return 1
}

classic_names=(_tavrixGetDllVersion _tavrixalgorithm_caldata _tavrixalgorithm_compute _tavrixalgorithm_getconfig
  _tavrixalgorithm_reset _tavrixalgorithm_setconfig)
kalman_names=(tavrix_kalman_caldata tavrix_kalman_compute tavrix_kalman_reset tavrix_kalman_state_size)

msvc_hosts() {
  local arch=$1 out=$work/msvc-$1
  sdk_stand_ins "$arch" &&
    msvc_link "$arch" call_runner tests/platform/call_runner.c TavrixAlg.lib &&
    msvc_link "$arch" kalman_runner tests/platform/kalman_runner.c libtavrixalg_kalman.lib &&
    expect_imports "$out/call_runner.exe" TavrixAlg.dll "${classic_names[@]}" &&
    expect_imports "$out/kalman_runner.exe" libtavrixalg_kalman.dll "${kalman_names[@]}" || return 1
  cp "$(kit_of "$arch")"/bin/*.dll "$out/"
  echo "$arch: call_runner.exe and kalman_runner.exe linked by lld-link, importing the kit's names"
}

# The GNU import library is no MSVC one: under /safeseh lld-link must refuse it,
# as Microsoft's linker does (this shows that /safeseh is in force above).
gnu_import_library_refused_by_safeseh() {
  local out=$work/msvc-x86 log=$work/msvc-x86/gnu-lib.log
  if lld-link /nologo /machine:x86 /safeseh /subsystem:console /entry:mainCRTStartup /nodefaultlib \
    /out:"$out/refused.exe" "$out/call_runner.obj" "$out/crt_start.obj" "$(kit_of x86)/lib/libTavrixAlg.dll.a" \
    "$work/sdk-x86/msvcrt.lib" "$work/sdk-x86/kernel32.lib" >"$log" 2>&1; then
    echo "lld-link /safeseh accepted the GNU import library"
    return 1
  fi
  grep -m1 "not compatible with SEH" "$log"
}

mingw_hosts() {
  local arch=$1 triple=i686-w64-mingw32 out=$work/mingw-$1 kit
  [ "$arch" = x64 ] && triple=x86_64-w64-mingw32
  kit=$(kit_of "$arch")
  mkdir -p "$out"
  # The GNU import libraries by name: with -static, -l would look for the .lib files.
  $triple-gcc -std=c99 -O2 -I"$kit/include" -o "$out/call_runner.exe" tests/platform/call_runner.c \
    "$kit/lib/libTavrixAlg.dll.a" -static &&
    $triple-gcc -std=c99 -O2 -I"$kit/include" -o "$out/kalman_runner.exe" tests/platform/kalman_runner.c \
      "$kit/lib/libtavrixalg_kalman.dll.a" -static &&
    expect_imports "$out/call_runner.exe" TavrixAlg.dll "${classic_names[@]}" &&
    expect_imports "$out/kalman_runner.exe" libtavrixalg_kalman.dll "${kalman_names[@]}" || return 1
  cp "$kit"/bin/*.dll "$out/"
  echo "$arch: call_runner.exe and kalman_runner.exe linked by MinGW against the kit's GNU import libraries"
}

# The build takes glibc's maths from the pinned release and content only.
# Each case: a tarball, and what the refusal must say.
pin_refuses() {
  local fake=$work/pin
  rm -rf "$fake"
  mkdir -p "$fake/release" "$fake/changed"
  # shellcheck disable=SC2046
  tar -xJf /usr/src/glibc/glibc-2.36.tar.xz -C "$fake/changed" \
    $(awk '/^[0-9a-f]+ / {print "glibc-2.36/" $2}' src/windows_maths/glibc-2.36.sha256) || return 1
  echo "/* changed */" >>"$fake/changed/glibc-2.36/sysdeps/ieee754/dbl-64/s_sin.c"
  tar -cJf "$fake/changed/glibc-2.36.tar.xz" -C "$fake/changed" glibc-2.36 &&
    ln -s /usr/src/glibc/glibc-2.36.tar.xz "$fake/release/glibc-2.37.tar.xz" || return 1
  local tarball expected faults=0
  while read -r tarball expected; do
    if cmake --preset windows-x64 -B "$fake/build" -DTAVRIX_GLIBC_SOURCE_TARBALL="$tarball" >"$fake/cmake.log" 2>&1; then
      echo "$tarball: accepted"
      faults=1
    elif ! tr -s ' \n' ' ' <"$fake/cmake.log" | grep -qF "$expected"; then
      echo "$tarball: refused without saying '$expected'"
      tail -n 8 "$fake/cmake.log"
      faults=1
    else
      echo "$(basename "$(dirname "$tarball")")/$(basename "$tarball"): refused ($expected)"
    fi
    rm -rf "$fake/build"
  done <<CASES
$fake/release/glibc-2.37.tar.xz from no other release
$fake/changed/glibc-2.36.tar.xz s_sin.c (SHA-256
CASES
  [ "$faults" -eq 0 ]
}

under_wine() { "$wine_dir/wine64" "$@"; }

wine_starts() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  local try
  for try in 1 2; do
    echo version | under_wine "$work/msvc-x64/call_runner.exe" 2>/dev/null | grep -q '^version .* -> 5 ' && return 0
    echo "(wine did not answer on start $try)"
    "$wine_dir/wineserver" -k 2>/dev/null
    "$wine_dir/wineserver" -w
  done
  return 1
}

# The x64 kit's tavrix.exe, run from the unpacked kit: it needs no DLL but
# the system's, and it simulates and replays as the Linux tool does.
kit_tool_runs() {
  local exe dlls out=$work/kit-tool
  exe=$(kit_of x64)/bin/tavrix.exe
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f | tr '\n' ' ')
  echo "tavrix.exe imports: $dlls"
  if echo "$dlls" | grep -qiE 'libstdc|libgcc|winpthread|tavrix'; then
    echo "tavrix.exe needs a DLL the kit does not carry"
    return 1
  fi
  linux_tool_built || return 1
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$out" && under_wine "$exe" simulate --profile nod --seconds 3 --out nod >/dev/null 2>&1 &&
    under_wine "$exe" replay nod.raw nod.cal --out windows.csv 2>/dev/null &&
    "$OLDPWD/build/dev/tools/tavrix" replay nod.raw nod.cal --out linux.csv 2>/dev/null &&
    cmp windows.csv linux.csv) || { echo "the kit's tavrix.exe did not replay as the Linux tool does"; return 1; }
  echo "the kit's tavrix.exe simulates and replays as the Linux tool does"
}

check "kits built and unpacked" make_kits
check "kit contents, notices and LGPL source" kit_contents
check "glibc sources other than the pinned ones refused" pin_refuses
check "x86 MSVC-mode hosts (lld-link /safeseh)" msvc_hosts x86
check "x86 GNU import library refused by /safeseh" gnu_import_library_refused_by_safeseh
check "x64 MSVC-mode hosts (lld-link)" msvc_hosts x64
check "x86 MinGW hosts" mingw_hosts x86
check "x64 MinGW hosts" mingw_hosts x64
check "reference answers (64-bit Linux)" prepare_reference
check "Kalman reference answers (64-bit Linux)" prepare_kalman_reference
check "wine starts" wine_starts
check "the x64 kit's tavrix.exe runs from the kit alone" kit_tool_runs
check "x64 MSVC-mode host's answers match 64-bit Linux" compare_streams kit-msvc64 -- under_wine "$work/msvc-x64/call_runner.exe"
check "x64 MinGW host's answers match 64-bit Linux" compare_streams kit-mingw64 -- under_wine "$work/mingw-x64/call_runner.exe"
# The Kalman DLL takes exp from the MinGW runtime, and 64-bit Linux picks glibc's
# FMA variants of the maths on this processor: last-bit differences that the
# filter carries forward, and that its gates and the widening after a counter
# jump amplify for a while. Measured: on the generated stream 2,262 of 23,597
# results differ, by at most 8.1e-4 rad/s in the rate estimate and 2.5e-5 in
# the angles; on the stream of counter jumps, for a few results after a jump,
# up to 0.052 rad/s in the x-rate estimate (a random walk) and 0.011 in one
# matrix element; return codes and flags identical everywhere. Hence the bound
# of 0.1: a wrong call or a lost update shows in the flags.
check "x64 MSVC-mode Kalman host's answers match 64-bit Linux" compare_kalman_streams kit-kalman-msvc64 \
  --absolute 0.1 -- under_wine "$work/msvc-x64/kalman_runner.exe"
check "x64 MinGW Kalman host's answers match 64-bit Linux" compare_kalman_streams kit-kalman-mingw64 \
  --absolute 0.1 -- under_wine "$work/mingw-x64/kalman_runner.exe"
"$wine_dir/wineserver" -w

finish_stage windows-kit
