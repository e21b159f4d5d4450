#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Debian packages: builds libtavrixalg1, libtavrixalg-dev and tavrix with
# CPack, checks what each holds and needs, runs lintian on them (no error, no
# warning that is not overridden with its reason), installs them on this machine,
# builds the host example against the installed files (CMake package and
# pkg-config line, no paths given), runs `tavrix demo` from the PATH and
# removes the packages again.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps packages || exit 1

build=build/packages
debs=$build/packages
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(sed -n 's/^project(TavrixAlg VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@"; }

build_packages() {
  rm -rf "$debs"
  quietly "$build.log" cmake --preset packages &&
    quietly "$build.log" cmake --build "$build" &&
    quietly "$build.log" cpack --preset packages &&
    ls "$debs"/*.deb
}

deb_of() { echo "$debs/${1}_${version}-1_$(dpkg --print-architecture).deb"; }

# expect_files PACKAGE FILE...: the package holds exactly these files and links.
expect_files() {
  local package=$1
  shift
  local held wanted
  held=$(dpkg-deb -c "$(deb_of "$package")" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' | sort)
  wanted=$(printf '%s\n' "$@" | sort)
  [ "$held" = "$wanted" ] && return 0
  echo "$package holds other files than expected:"
  diff <(echo "$wanted") <(echo "$held")
  return 1
}

# expect_depends PACKAGE PATTERN: its Depends field matches PATTERN (a regex).
expect_depends() {
  local depends
  depends=$(dpkg-deb -f "$(deb_of "$1")" Depends)
  echo "$1: Depends: $depends"
  grep -Eq "$2" <<<"$depends" || { echo "$1 should depend on /$2/"; return 1; }
}

# What every package carries besides its own files: copyright, changelog, lintian overrides.
package_docs() {
  echo "/usr/share/doc/$1/copyright" "/usr/share/doc/$1/changelog.Debian.gz" "/usr/share/lintian/overrides/$1"
}

contents() {
  local lib=/usr/lib/$multiarch fails=0
  # shellcheck disable=SC2046
  expect_files libtavrixalg1 "$lib/libtavrixalg.so.1" "$lib/libtavrixalg.so.$version" \
    "$lib/libtavrixalg_kalman.so.1" "$lib/libtavrixalg_kalman.so.$version" \
    "$lib/libtavrixalg_replay.so.1" "$lib/libtavrixalg_replay.so.$version" $(package_docs libtavrixalg1) || fails=1
  # shellcheck disable=SC2046
  expect_files libtavrixalg-dev /usr/include/tavrixalg.h "$lib/libtavrixalg.so" "$lib/pkgconfig/tavrixalg.pc" \
    /usr/include/tavrix_kalman.h "$lib/libtavrixalg_kalman.so" "$lib/pkgconfig/tavrixalg_kalman.pc" \
    /usr/include/tavrix_replay.h "$lib/libtavrixalg_replay.so" \
    "$lib/cmake/TavrixAlg/TavrixAlgConfig.cmake" "$lib/cmake/TavrixAlg/TavrixAlgConfigVersion.cmake" \
    "$lib/cmake/TavrixAlg/TavrixAlgTargets.cmake" "$lib/cmake/TavrixAlg/TavrixAlgTargets-relwithdebinfo.cmake" \
    $(package_docs libtavrixalg-dev) || fails=1
  # shellcheck disable=SC2046
  expect_files tavrix /usr/bin/tavrix /usr/share/man/man1/tavrix.1.gz $(package_docs tavrix) || fails=1
  # The library needs the C library only; the tool carries the library inside.
  expect_depends libtavrixalg1 '^libc6 \(>= [0-9.]+\)$' || fails=1
  expect_depends libtavrixalg-dev "^libtavrixalg1 \(= $version-1\)$" || fails=1
  expect_depends tavrix 'libc6 .*libstdc\+\+6' || fails=1
  dpkg-deb -f "$(deb_of tavrix)" Depends | grep -q libtavrixalg && { echo "tavrix should not need libtavrixalg1"; fails=1; }
  # The live view's three.js is built into the program: no three.js of the system's is needed.
  [ -z "$(dpkg-deb -f "$(deb_of tavrix)" Recommends)" ] || { echo "tavrix should recommend nothing"; fails=1; }
  # The library's package runs ldconfig through the trigger, not through scripts.
  dpkg-deb -I "$(deb_of libtavrixalg1)" triggers | grep -qx "activate-noawait ldconfig" ||
    { echo "libtavrixalg1 lacks the ldconfig trigger"; fails=1; }
  if dpkg-deb -I "$(deb_of libtavrixalg1)" postinst 2>/dev/null | grep -qE '^[^#]*ldconfig'; then
    echo "libtavrixalg1's postinst calls ldconfig"
    fails=1
  fi
  local soname
  for soname in libtavrixalg libtavrixalg_kalman libtavrixalg_replay; do
    dpkg-deb -I "$(deb_of libtavrixalg1)" shlibs | grep -qx "$soname 1 libtavrixalg1 (>= $version-1)" ||
      { echo "libtavrixalg1's shlibs file does not name $soname"; fails=1; }
  done
  dpkg-deb --fsys-tarfile "$(deb_of tavrix)" | tar -xO ./usr/share/man/man1/tavrix.1.gz | gzip -d |
    grep -q '^\.SS replay' || { echo "the man page lacks the commands' help"; fails=1; }
  [ "$fails" -eq 0 ]
}

# lintian's verdict: no error and no warning left; what it reports in
# overrides comes with a reason in packaging/debian/*.lintian-overrides.
lintian_clean() {
  local log=$build/lintian.log
  lintian --fail-on error,warning --tag-display-limit 0 "$debs"/*.deb >"$log" 2>&1
  local rc=$?
  grep -v "running with root privileges" "$log"
  echo "lintian $(dpkg-query -W -f='${Version}' lintian): $(grep -c '^E:' "$log") errors," \
    "$(grep -c '^W:' "$log") warnings, $(lintian --tag-display-limit 0 --show-overrides "$debs"/*.deb 2>/dev/null |
      grep -c '^O:') overridden"
  return $rc
}

remove_packages() {
  apt_get purge libtavrixalg1 libtavrixalg-dev tavrix >/dev/null 2>&1
  ! dpkg-query -W -f='${Status}\n' libtavrixalg1 libtavrixalg-dev tavrix 2>/dev/null | grep -q "ok installed"
}

install_packages() {
  # Installed by this stage only: it refuses to replace packages someone installed by hand.
  if dpkg-query -W -f='${Status}\n' libtavrixalg1 libtavrixalg-dev tavrix 2>/dev/null | grep -q "ok installed"; then
    echo "TavrixAlg packages are already installed here; remove them first"
    return 1
  fi
  installed_here=1
  apt_get install --no-install-recommends "$PWD/$(deb_of libtavrixalg1)" "$PWD/$(deb_of libtavrixalg-dev)" \
    "$PWD/$(deb_of tavrix)" >"$build/install.log" 2>&1 || { tail -n 20 "$build/install.log"; return 1; }
  dpkg-query -W libtavrixalg1 libtavrixalg-dev tavrix
}

# The host example against the installed files: no prefix, no library path;
# and the Kalman library through the same CMake package.
hosts_build_against_installed() {
  local work=$build/hosts
  rm -rf "$work"
  mkdir -p "$work"
  quietly "$work/cmake.log" cmake -S examples/standalone -B "$work/cmake-host" &&
    quietly "$work/cmake.log" cmake --build "$work/cmake-host" || return 1
  # shellcheck disable=SC2046
  cc -std=c99 -o "$work/pkgconfig-host" examples/host.c $(pkg-config --cflags --libs tavrixalg) || return 1
  local host loaded
  for host in "$work/cmake-host/host" "$work/pkgconfig-host"; do
    env -u LD_LIBRARY_PATH "$host" >"$host.out" || { echo "$host failed"; cat "$host.out"; return 1; }
    grep -qx ok "$host.out" || { echo "$host did not finish"; return 1; }
    # /lib may be a link to /usr/lib: compare where the paths lead.
    loaded=$(ldd "$host" | awk '$1 == "libtavrixalg.so.1" {print $3}')
    [ "$(readlink -f "$loaded")" = "$(readlink -f "/usr/lib/$multiarch/libtavrixalg.so.1")" ] ||
      { echo "$host does not load the installed library"; ldd "$host"; return 1; }
  done
  # The Kalman estimator's library and header, as a host would use them.
  printf '#include <tavrix_kalman.h>\n#include <stdio.h>\nint main(void) { return tavrix_kalman_state_size() > 0 ? 0 : 1; }\n' \
    >"$work/kalman-host.c"
  # shellcheck disable=SC2046
  cc -std=c99 -o "$work/kalman-host" "$work/kalman-host.c" $(pkg-config --cflags --libs tavrixalg_kalman) &&
    env -u LD_LIBRARY_PATH "$work/kalman-host" ||
    { echo "a host of the Kalman library does not build or run"; return 1; }
  echo "CMake host, pkg-config host and Kalman host built and ran against /usr"
}

demo_from_path() {
  local work=$build/demo
  rm -rf "$work"
  mkdir -p "$work"
  [ "$(command -v tavrix)" = /usr/bin/tavrix ] || { echo "tavrix on the PATH is '$(command -v tavrix)'"; return 1; }
  (cd "$work" && tavrix demo --out out >demo.log 2>&1) || { tail -n 20 "$work/demo.log"; return 1; }
  [ -s "$work/out/mixed.svg" ] || { echo "tavrix demo wrote no plot"; return 1; }
  man -w tavrix >/dev/null 2>&1 || [ -f /usr/share/man/man1/tavrix.1.gz ] || { echo "no man page installed"; return 1; }
  grep -E "total rotation" "$work/demo.log"
}

installed_here=0
check "packages build" build_packages
check "package contents and dependencies" contents
check "lintian" lintian_clean
if check "packages install" install_packages; then
  check "hosts build against the installed files" hosts_build_against_installed
  check "tavrix demo from the PATH" demo_from_path
fi
[ "$installed_here" -eq 1 ] && check "packages remove" remove_packages

finish_stage packages
