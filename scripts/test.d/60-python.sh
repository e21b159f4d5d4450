#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Python: in a fresh virtual environment of this machine's python3,
# `pip wheel --no-index ./python` builds a wheel carrying the libraries (the
# build backend is in the tree, so no package index is needed), stripped,
# with its licence, and tagged manylinux for the oldest glibc its libraries
# need (checked by python/build_backend/manylinux.py); a source distribution
# builds the same wheel. `pip install` of the wheel follows; afterwards
# `import tavrixalg` finds them with no environment variable, from
# any folder, and the binding's tests pass against the installed package,
# among them the arrays' equality with `tavrix replay` (the dev build's
# program) and their refusals. The venv is made by Debian's interpreter with
# its site packages, since numpy comes from Debian (python3-numpy) and no
# package index is reachable.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/platform/stage_support.sh

scripts/install-deps python || exit 1

work=$PWD/build/python-wheel
debian_python=/usr/bin/python3
tool=$PWD/build/dev/tools/tavrix
venv=$work/venv
python=$venv/bin/python
# pip unpacks and builds in the temporary folder: inside the checkout, under
# the compiler cache's base folder (scripts/test), the wheel from the source
# distribution compiles from the cache the wheel from the tree filled.
export TMPDIR=$work/tmp

fresh_venv() {
  rm -rf "$work"
  mkdir -p "$work" "$TMPDIR"
  quietly "$work/venv.log" "$debian_python" -m venv --system-site-packages "$venv" && "$python" --version &&
    "$python" -c 'import numpy; print("numpy", numpy.__version__, "from Debian")'
}

pip_wheel() {
  quietly "$work/pip.log" "$python" -m pip wheel --no-index --no-deps --disable-pip-version-check \
    -w "$work/dist" ./python && ls "$work"/dist/*.whl
}

# wheel_member WHEEL SUFFIX: the text of the wheel's member whose name ends in SUFFIX.
wheel_member() {
  python3 -c 'import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sys.stdout.write("".join(z.read(n).decode() for n in z.namelist() if n.endswith(sys.argv[2])))' "$1" "$2"
}

# The tag the libraries earn, stripped libraries, the licence in the metadata and beside it.
wheel_checked() {
  local wheel
  wheel=$(ls "$work"/dist/*.whl) || return 1
  case "$(basename "$wheel")" in
    *-py3-none-manylinux_2_*_x86_64.whl | *-py3-none-manylinux_2_*_aarch64.whl) ;;
    *) echo "$(basename "$wheel") is not tagged manylinux"; return 1 ;;
  esac
  python3 python/build_backend/manylinux.py --wheel "$wheel" || return 1
  wheel_member "$wheel" .dist-info/METADATA | grep -qx "License: MIT" || { echo "no licence in METADATA"; return 1; }
  wheel_member "$wheel" .dist-info/LICENSE | grep -q "The TavrixAlg developers" ||
    { echo "no LICENSE file in the wheel"; return 1; }
  echo "licence: MIT, LICENSE in the .dist-info"
}

# A wheel built from the source distribution alone.
sdist_builds() {
  rm -rf "$work/sdist"
  mkdir -p "$work/sdist"
  python3 -c 'import sys; sys.path.insert(0, "python/build_backend"); import tavrix_wheel; tavrix_wheel.build_sdist(sys.argv[1])' \
    "$work/sdist" || return 1
  local sdist
  sdist=$(ls "$work"/sdist/*.tar.gz) || return 1
  echo "$(basename "$sdist"): $(tar -tzf "$sdist" | wc -l) files"
  quietly "$work/sdist-pip.log" "$python" -m pip wheel --no-index --no-deps --disable-pip-version-check \
    -w "$work/sdist/dist" "$sdist" && python3 python/build_backend/manylinux.py --wheel "$(ls "$work"/sdist/dist/*.whl)"
}

pip_install() {
  quietly "$work/pip-install.log" "$python" -m pip install --no-index --disable-pip-version-check "$work"/dist/*.whl &&
    grep -E "Successfully (built|installed)" "$work/pip-install.log"
}

# From an empty folder with no hints: the package must come from the venv and
# its library from inside the package, and a unit must answer.
import_without_hints() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && env -u TAVRIXALG_LIBRARY -u PYTHONPATH -u LD_LIBRARY_PATH "$python" -B - <<'PY')
import os, sys
import tavrixalg
from tavrixalg import records

package = os.path.dirname(tavrixalg.__file__)
assert package.startswith(sys.prefix), f"tavrixalg imported from {package}, not the venv"
lib = tavrixalg.Library()
assert os.path.dirname(lib.path) == package, f"library {lib.path} is not the package's own"
print("library:", os.path.relpath(lib.path, sys.prefix), "version", lib.version())
unit = lib.units[0]
unit.calibrate(records.calibration_record())
still = [records.volts_code(v) for v in (0.3, 0.1, 0.4, 0.5, 0.0, 0.0, 0.0, 0.866)]
answers = [unit.compute(records.format0_record(n % 256, still)) for n in range(60)]
first = next(n for n, result in enumerate(answers, start=1) if result is not None)
print("first result with record", first, ":", answers[first - 1])

from tavrixalg import kalman
estimator = kalman.find_kalman_library()
assert os.path.dirname(estimator) == package, f"Kalman library {estimator} is not the package's own"
print("Kalman library:", os.path.relpath(estimator, sys.prefix))

from tavrixalg import arrays
replay = arrays.find_replay_library()
assert os.path.dirname(replay) == package, f"replay library {replay} is not the package's own"
print("replay library:", os.path.relpath(replay, sys.prefix), "for tavrixalg", tavrixalg.__version__)
PY
}

installed_tests() {
  local library
  local library kalman_library
  library=$(cd "$work/elsewhere" && env -u TAVRIXALG_LIBRARY "$python" -c 'import tavrixalg; print(tavrixalg.Library().path)') ||
    return 1
  kalman_library=$(dirname "$library")/$(basename "$library" | sed 's/libtavrixalg/libtavrixalg_kalman/')
  rm -rf "$work/elsewhere/tests"
  cp -r python/tests "$work/elsewhere/tests"
  linux_tool_built || { echo "$tool did not build"; return 1; }
  (cd "$work/elsewhere" && TAVRIXALG_LIBRARY=$library TAVRIXALG_KALMAN_LIBRARY=$kalman_library TAVRIX_PROGRAM=$tool \
    quietly "$work/tests.log" "$python" -B -m unittest discover -v -s tests -t .) || return 1
  # The equality table and the refusals must have run, not been skipped.
  if grep -E "skipped" "$work/tests.log"; then
    return 1
  fi
  grep -E "^test_(rows_and_summary|refusals|wrong_types)" "$work/tests.log"
  tail -n 3 "$work/tests.log"
}

check "fresh virtual environment" fresh_venv
check "pip wheel --no-index ./python" pip_wheel
check "wheel tag, stripping and licence" wheel_checked
check "wheel from the source distribution" sdist_builds
check "pip install of the wheel" pip_install
check "import finds the library without hints" import_without_hints
check "binding tests against the installed package" installed_tests

finish_stage python
