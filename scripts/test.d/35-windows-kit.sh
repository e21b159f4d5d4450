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
# answers are compared with 64-bit Linux. The kit's sample host is built from
# the kit alone by its own CMake file, in MSVC mode and with MinGW, and run;
# a PE table checks every binary's version resource, NO_SEH, stripping and
# debug link, exports and imports.
#
# No Microsoft compiler, C runtime or SDK is on these machines: the MSVC-mode
# hosts are compiled against stand-ins for the SDK's headers and linked
# against import libraries of msvcrt.dll and KERNEL32.dll made here
# (tests/platform/msvc_host). What that proves and what not: README, Windows.
#
# After the Windows stage: both use the wine prefix of build/windows-x64.
# after: 30-windows
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps windows || exit 1

version=$(sed -n 's/^project(TavrixAlg VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$PWD/build/kit-check
msvc_host=tests/platform/msvc_host
clang_cl=$(command -v clang-cl || command -v clang-cl-14)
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
  build_preset windows-x64-tools tavrix || return 1
  for arch in x86 x64; do
    preset=$(preset_of $arch)
    build_preset "$preset" && locked "$preset" quietly "build/$preset.log" cpack --preset "$preset" || return 1
    (cd "$work" && cmake -E tar xf "../$preset/kit/TavrixAlg-$version-windows-$arch.zip") || return 1
    echo "$arch: $(du -k "build/$preset/kit/TavrixAlg-$version-windows-$arch.zip" | cut -f1) KiB zipped," \
      "$(find "$(kit_of $arch)" -type f | wc -l) files"
    # The debugging information, a second archive, unpacked apart.
    mkdir -p "$work/debug-$arch"
    (cd "$work/debug-$arch" && cmake -E tar xf "../../$preset/kit/TavrixAlg-$version-windows-$arch-debug.zip") ||
      return 1
    echo "$arch debug: $(du -k "build/$preset/kit/TavrixAlg-$version-windows-$arch-debug.zip" | cut -f1) KiB" \
      "zipped: $(cd "$work/debug-$arch" && find . -type f -name '*.debug' | sed 's|.*/||' | sort | tr '\n' ' ')"
  done
}

# What ARCH's kit holds, file by file (the glibc sources are counted apart).
expected_files() {
  [ "$1" = x64 ] && printf '%s\n' bin/tavrix.exe licences/tool-third-party.txt
  cat <<EOF
CHANGELOG.txt
LICENSE
NOTICE.txt
README.txt
bin/TavrixAlg.dll
bin/libtavrixalg_kalman.dll
examples/host.c
examples/standalone/CMakeLists.txt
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

# The versions the notices must give, as the tools and Debian report them.
gcc_release() { dpkg-query -W -f='${Version}' gcc-mingw-w64-base | grep -oE '^[0-9]+(\.[0-9]+)+'; }
binutils_version() { x86_64-w64-mingw32-ld --version | head -n1 | grep -oE '[0-9]+\.[0-9]+(\.[0-9]+)?$'; }
mingw_version() {
  printf '#include <_mingw.h>\nV __MINGW64_VERSION_STR\n' | x86_64-w64-mingw32-gcc -E -P - | sed -n 's/^V //p' |
    tr -d '" '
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
      licences/mingw-w64-runtime.txt source/REBUILD.txt s_sin.c e_asin.c "glibc-source 2.36" \
      "GCC $(gcc_release)" "binutils $(binutils_version)" "mingw-w64 $(mingw_version)"; do
      grep -q "$f" "$kit/NOTICE.txt" || { echo "$arch: NOTICE.txt does not mention $f"; faults=1; }
    done
    if [ "$arch" = x64 ]; then
      for f in bin/tavrix.exe licences/tool-third-party.txt libstdc++ winpthreads; do
        grep -q "$f" "$kit/NOTICE.txt" || { echo "x64: NOTICE.txt does not mention $f"; faults=1; }
      done
    elif grep -q tavrix.exe "$kit/NOTICE.txt"; then
      echo "x86: NOTICE.txt speaks of tavrix.exe, which is not in the kit"
      faults=1
    fi
    grep -q "GCC 12.0.0" "$kit/NOTICE.txt" && { echo "$arch: NOTICE.txt gives GCC's macros, not its release"; faults=1; }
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

# The maths whose last bits differ between implementations: none may come
# from msvcrt.dll, whose code changes with the Windows version.
inexact_maths=(acos asin atan atan2 cos cosh exp exp2 expm1 hypot _hypot log log10 log1p log2 pow sin sincos sinh
  tan tanh cbrt)

# pe_row ARCH FILE: one row of the PE table for a binary of ARCH's kit; prints
# what it found, returns 1 on a fault.
pe_row() {
  local arch=$1 file=$2 pe kit name faults=() facts=()
  kit=$(kit_of "$arch")
  pe=$kit/$file
  name=$(basename "$file")
  local headers
  headers=$(llvm-readobj --file-headers --sections "$pe") || return 1
  # The version resource, with the project's version.
  local file_version
  file_version=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO signature
if at >= 0:
    ms, ls = struct.unpack_from("<II", data, at + 8)
    print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")' "$pe")
  local resources
  resources=$(llvm-readobj --coff-resources "$pe")
  if grep -q 'Type: VERSIONINFO' <<<"$resources" && [ "$file_version" = "$version.0" ]; then
    facts+=("version resource $file_version")
  else
    faults+=("no version resource of $version (found '$file_version')")
  fi
  # 32-bit images: NO_SEH, since GNU ld writes no SafeSEH table.
  if [ "$arch" = x86 ]; then
    grep -q IMAGE_DLL_CHARACTERISTICS_NO_SEH <<<"$headers" && facts+=(NO_SEH) || faults+=("neither NO_SEH nor SafeSEH")
  fi
  # Stripped, with a debug link to a file of the debug archive whose CRC it holds.
  if grep -qE 'SymbolCount: 0$' <<<"$headers" && ! grep -q 'Name: .debug_' <<<"$headers"; then
    local link debug=$work/debug-$arch/TavrixAlg-$version-windows-$arch/bin/$name.debug
    link=$(python3 - "$pe" "$debug" <<'PY'
import os, struct, sys, zlib
pe, debug = sys.argv[1:3]
data = open(pe, "rb").read()
header = struct.unpack_from("<I", data, 0x3C)[0] + 4
sections, symbols_at, symbols, optional_size = struct.unpack_from("<2xHxxxxIIH", data, header)
strings = symbols_at + 18 * symbols
link = b""
for i in range(sections):
    at = header + 20 + optional_size + 40 * i
    name = data[at:at + 8].rstrip(b"\0")
    if name.startswith(b"/"):
        offset = strings + int(name[1:])
        name = data[offset:data.index(b"\0", offset)]
    if name == b".gnu_debuglink":
        size, raw = struct.unpack_from("<I8xI", data, at + 8)  # VirtualSize, PointerToRawData
        link = data[raw:raw + size]
if not link:
    print("no .gnu_debuglink section")
    sys.exit()
name = link[:link.index(b"\0")].decode()
crc = struct.unpack_from("<I", link, (len(name) + 4) // 4 * 4)[0]
if not os.path.exists(debug):
    print(f"links {name}, missing from the debug archive")
elif name != os.path.basename(debug) or zlib.crc32(open(debug, "rb").read()) != crc:
    print(f"links {name}, which is not the archive's {os.path.basename(debug)} (CRC)")
else:
    print(f"ok {name}")
PY
)
    if [[ "$link" == ok* ]] && grep -q 'Name: .debug_info' <<<"$(llvm-readobj --sections "$debug")"; then
      facts+=("stripped, DWARF in ${link#ok }")
    else
      faults+=("debug link: $link")
    fi
  else
    faults+=("not stripped (symbols or DWARF inside)")
  fi
  # Exports: a DLL its .def's names, the program none.
  local exports
  exports=$(llvm-readobj --coff-exports "$pe" | sed -n 's/^ *Name: //p' | sort)
  case $name in
    TavrixAlg.dll) want=$(sed -n 's/^ *\(_[a-zA-Z_]*\) @[0-9]*$/\1/p' src/api/tavrixalg.def | sort) ;;
    libtavrixalg_kalman.dll) want=$(sed -n 's/^ *\([a-z_]*\) @[0-9]*$/\1/p' src/kalman/tavrixalg_kalman.def | sort) ;;
    *) want="" ;;
  esac
  if [ "$exports" = "$want" ]; then
    facts+=("$(grep -c . <<<"$exports" || true) exports")
  else
    faults+=("exports: $(echo $exports)")
  fi
  # Imports: system DLLs only, and no inexact maths from msvcrt.dll.
  local dlls maths
  dlls=$(llvm-readobj --coff-imports "$pe" | sed -n 's/^ *Name: \(.*\.dll\)$/\1/Ip' | sort -fu | tr '\n' ' ')
  maths=$(comm -12 <(imports_of "$pe" msvcrt.dll) <(printf '%s\n' "${inexact_maths[@]}" | sort) | tr '\n' ' ')
  if echo "$dlls" | grep -qiE 'libstdc|libgcc|winpthread'; then
    faults+=("imports a MinGW runtime DLL: $dlls")
  elif [ -n "$maths" ]; then
    faults+=("imports maths from msvcrt.dll: $maths")
  else
    facts+=("imports $dlls(no maths from msvcrt.dll)")
  fi
  if [ ${#faults[@]} -eq 0 ]; then
    printf '%-4s %-26s %s\n' "$arch" "$file" "$(IFS=';'; echo "${facts[*]}" | sed 's/;/; /g')"
    return 0
  fi
  printf '%-4s %-26s FAULT: %s\n' "$arch" "$file" "$(IFS=';'; echo "${faults[*]}" | sed 's/;/; /g')"
  return 1
}

# The PE table: every binary of both kits.
pe_table() {
  local faults=0 arch file
  while read -r arch file; do
    pe_row "$arch" "$file" || faults=1
  done <<TABLE
x86 bin/TavrixAlg.dll
x86 bin/libtavrixalg_kalman.dll
x64 bin/TavrixAlg.dll
x64 bin/libtavrixalg_kalman.dll
x64 bin/tavrix.exe
TABLE
  [ "$faults" -eq 0 ]
}

# The names examples/host.c calls.
host_names=(_tavrixGetDllVersion _tavrixalgorithm_caldata _tavrixalgorithm_compute _tavrixalgorithm_getconfig
  _tavrixalgorithm_reset _tavrixalgorithm_setconfig)

# sample_host_msvc ARCH: the kit's sample host built by its own CMake file in
# MSVC mode (clang-cl, lld-link; /safeseh on x86), as from Visual Studio.
sample_host_msvc() {
  local arch=$1 build=$work/sample-msvc-$1 target=x86_64-pc-windows-msvc
  [ "$arch" = x86 ] && target=i686-pc-windows-msvc
  rm -rf "$build"
  sdk_stand_ins "$arch" &&
    "$clang_cl" --target=$target /nologo /X /Zl /imsvc $msvc_host/include /c /Fo"$work/sdk-$arch/crt_start.obj" -- \
      $msvc_host/crt_start.c >/dev/null || return 1
  # ccache does not take clang-cl's options: the compiler runs as it is.
  TAVRIX_MSVC_HOST_ARCH=$arch TAVRIX_MSVC_SDK=$work/sdk-$arch quietly "$build.log" \
    env -u CMAKE_C_COMPILER_LAUNCHER cmake -S "$(kit_of "$arch")/examples/standalone" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/$msvc_host/clang-cl.cmake" &&
    quietly "$build.log" cmake --build "$build" || return 1
  grep -rq "lib/TavrixAlg.lib" "$build/CMakeFiles/host.dir/" ||
    { echo "the package did not give the MSVC link TavrixAlg.lib"; return 1; }
  expect_imports "$build/host.exe" TavrixAlg.dll "${host_names[@]}" || return 1
  [ -f "$build/TavrixAlg.dll" ] || { echo "the build did not put TavrixAlg.dll beside host.exe"; return 1; }
  echo "$arch: host.exe built by CMake in MSVC mode from the kit, against lib/TavrixAlg.lib, the DLL beside it"
}

# The same CMake build's link, given the GNU import library (what the kit's
# package gave MSVC before), must fail under /safeseh.
sample_host_msvc_refuses_gnu_library() {
  local build=$work/sample-msvc-x86 log=$work/sample-msvc-x86/gnu-lib.log
  if (cd "$build" && sed 's|lib/TavrixAlg\.lib|lib/libTavrixAlg.dll.a|; s|/out:host\.exe|/out:refused.exe|' \
    CMakeFiles/host.dir/link.txt | bash) >"$log" 2>&1; then
    echo "the MSVC-mode link accepted the GNU import library"
    return 1
  fi
  grep -m1 "not compatible with SEH" "$log" || { tail -n 5 "$log"; return 1; }
}

# sample_host_mingw ARCH: the same CMake file with MinGW.
sample_host_mingw() {
  local arch=$1 build=$work/sample-mingw-$1 toolchain=mingw-x86_64 kit
  [ "$arch" = x86 ] && toolchain=mingw-i686
  kit=$(kit_of "$arch")
  rm -rf "$build"
  # The cross toolchain searches packages under its own root only: the kit by its folder.
  quietly "$build.log" cmake -S "$kit/examples/standalone" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$toolchain.cmake" -DTavrixAlg_DIR="$kit/lib/cmake/TavrixAlg" &&
    quietly "$build.log" cmake --build "$build" || return 1
  grep -rq "lib/libTavrixAlg.dll.a" "$build/CMakeFiles/host.dir/" ||
    { echo "the package did not give MinGW libTavrixAlg.dll.a"; return 1; }
  expect_imports "$build/host.exe" TavrixAlg.dll "${host_names[@]}" || return 1
  echo "$arch: host.exe built by CMake with MinGW from the kit, against lib/libTavrixAlg.dll.a"
}

# The pkg-config file's -l finds its import library, on a case-sensitive file system.
pkg_config_links() {
  local kit flags out=$work/pkg-config
  kit=$(kit_of x64)
  mkdir -p "$out"
  flags=$(PKG_CONFIG_LIBDIR="$kit/lib/pkgconfig" pkg-config --cflags --libs tavrixalg) || return 1
  # shellcheck disable=SC2086
  x86_64-w64-mingw32-gcc -std=c99 -O2 -o "$out/host.exe" "$kit/examples/host.c" $flags &&
    expect_imports "$out/host.exe" TavrixAlg.dll "${host_names[@]}" || return 1
  echo "pkg-config --libs tavrixalg: $(sed "s|$kit|<kit>|g" <<<"$flags"); MinGW links with it"
}

# The x64 sample hosts run under wine from their build folders.
sample_hosts_run() {
  local build out
  for build in sample-msvc-x64 sample-mingw-x64; do
    cp "$(kit_of x64)/bin/TavrixAlg.dll" "$work/$build/" 2>/dev/null
    out=$(cd "$work/$build" && under_wine ./host.exe 2>&1) || { echo "$build: host.exe failed: $out"; return 1; }
    [ "$(tail -n1 <<<"$out" | tr -d '\r')" = ok ] || { echo "$build: host.exe said: $out"; return 1; }
    echo "$build: $(grep -m1 'after the turn' <<<"$out" | tr -d '\r'); ok"
  done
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
check "PE table: version resource, NO_SEH, stripped with debug link, exports, imports" pe_table
check "x86 sample host from the kit: CMake in MSVC mode (/safeseh)" sample_host_msvc x86
check "x86 sample host: the GNU import library refused in that build" sample_host_msvc_refuses_gnu_library
check "x64 sample host from the kit: CMake in MSVC mode" sample_host_msvc x64
check "x86 sample host from the kit: CMake with MinGW" sample_host_mingw x86
check "x64 sample host from the kit: CMake with MinGW" sample_host_mingw x64
check "the kit's pkg-config file links with MinGW" pkg_config_links
check "reference answers (64-bit Linux)" prepare_reference
check "Kalman reference answers (64-bit Linux)" prepare_kalman_reference
check "wine starts" wine_starts
check "the x64 kit's tavrix.exe runs from the kit alone" kit_tool_runs
check "the x64 sample hosts run under wine" sample_hosts_run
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
