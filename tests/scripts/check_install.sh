#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# check_install.sh BUILD_DIR WORK_DIR LIBDIR INCLUDEDIR SOURCE_DIR C_COMPILER GENERATOR C_FLAGS LINK_FLAGS
#
# Installs the build tree into a fresh prefix under WORK_DIR, checks what a
# host needs is there (the library with its SONAME links, the header, the
# CMake package and the pkg-config file), then builds examples/host.c against
# the installed library both ways and runs both programs. The hosts are built
# with the build tree's own C and link flags: a sanitized library needs a
# sanitized program to load it.
set -euo pipefail
build=$1 work=$2 libdir=$3 includedir=$4 source=$5 cc=$6 generator=$7 cflags=${8:-} ldflags=${9:-}

fail() { echo "install check: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed (see $work/install.log)"

lib=$prefix/$libdir
[ -L "$lib/libtavrixalg.so" ] || fail "no development link $lib/libtavrixalg.so"
[ -L "$lib/libtavrixalg.so.1" ] || fail "no SONAME link $lib/libtavrixalg.so.1"
real=$(readlink -f "$lib/libtavrixalg.so")
[ -f "$real" ] && [ ! -L "$real" ] || fail "libtavrixalg.so does not lead to a file"
[ "$(readlink -f "$lib/libtavrixalg.so.1")" = "$real" ] || fail "the two links lead to different files"
case "$(basename "$real")" in libtavrixalg.so.1.*) ;; *) fail "unexpected library file name $(basename "$real")" ;; esac
soname=$(objdump -p "$real" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = "libtavrixalg.so.1" ] || fail "SONAME is '$soname', not libtavrixalg.so.1"

cmp -s "$prefix/$includedir/tavrixalg.h" "$source/include/tavrixalg.h" || fail "installed header differs or is missing"
for f in TavrixAlgConfig.cmake TavrixAlgConfigVersion.cmake TavrixAlgTargets.cmake; do
  [ -f "$lib/cmake/TavrixAlg/$f" ] || fail "missing $libdir/cmake/TavrixAlg/$f"
done
[ -f "$lib/pkgconfig/tavrixalg.pc" ] || fail "missing $libdir/pkgconfig/tavrixalg.pc"
# A tree that builds the tool installs it too.
if [ -x "$build/tools/tavrix" ]; then
  [ -x "$prefix/bin/tavrix" ] || fail "the tool is not installed as bin/tavrix"
  "$prefix/bin/tavrix" --help >/dev/null || fail "the installed tool does not run"
  # A man page built with the tree is installed with it (without help2man, configuring said so).
  if [ -f "$build/packaging/tavrix.1.gz" ]; then
    [ -f "$prefix/share/man/man1/tavrix.1.gz" ] || fail "the man page is not installed"
  fi
fi
# The Debian changelog and lintian overrides belong to the packages alone.
leftover=$(cd "$prefix" && find . -path '*/lintian/*' -o -name 'changelog.Debian*' | sort)
[ -z "$leftover" ] || fail "Debian-only files in a plain install: $leftover"

# A host's CMake project with find_package(TavrixAlg).
cmake -S "$source/examples/standalone" -B "$work/cmake-host" -G "$generator" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake-host.log" 2>&1 ||
  fail "configuring the CMake host failed (see $work/cmake-host.log)"
cmake --build "$work/cmake-host" >>"$work/cmake-host.log" 2>&1 || fail "building the CMake host failed (see $work/cmake-host.log)"

# The README's pkg-config and by-hand lines, as written: `cc` is this build's
# compiler with its flags, <prefix> the fresh prefix, run where host.c is.
readme_line() {
  local line
  line=$(grep -o "^- $1: \`[^\`]*\`" "$source/README.md" | sed 's/^[^`]*`//; s/`$//') ||
    fail "README has no '$1' line"
  echo "${line//<prefix>\/lib/$lib}" | sed "s|<prefix>|$prefix|g"
}
cc() {
  # shellcheck disable=SC2086
  "$cc_bin" -std=c99 $cflags "$@" $ldflags
}
cc_bin=$cc
export PKG_CONFIG_PATH=$lib/pkgconfig
pkg-config --exists tavrixalg || fail "pkg-config does not know tavrixalg"
for way in pkg-config "By hand"; do
  dir=$work/${way// /-}-host
  mkdir -p "$dir"
  cp "$source/examples/host.c" "$dir/"
  line=$(readme_line "$way")
  (cd "$dir" && eval "$line") || fail "the README's $way line failed: $line"
  mv "$dir/a.out" "$dir/host"
done

export LD_LIBRARY_PATH=$lib
for host in "$work/cmake-host/host" "$work/pkg-config-host/host" "$work/By-hand-host/host"; do
  "$host" >"$host.out" || fail "$host failed: $(cat "$host.out")"
  grep -qx ok "$host.out" || fail "$host did not finish"
  lib_used=$(ldd "$host" | awk '/libtavrixalg/ {print $3}')
  [ "$(readlink -f "$lib_used")" = "$real" ] || fail "$host loads '$lib_used', not the installed library"
done
echo "install check: library, header, CMake package and pkg-config file work from $prefix"
