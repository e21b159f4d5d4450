#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# Every C and C++ source follows .clang-format: lists the files that do not,
# with the command that fixes them.
set -uo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps format || exit 1

FOLDERS=(src include tools tests bench fuzz examples)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${FOLDERS[@]}" | grep -E '\.(c|cc|cpp|h|hh|hpp)$')
else
  mapfile -t files < <(find "${FOLDERS[@]}" -type f -regextype posix-extended -regex '.*\.(c|cc|cpp|h|hh|hpp)' | sort)
fi

# One clang-format for every file: it names each one that differs in its
# warnings. (A process per file spent more time starting than formatting.)
mkdir -p build
report=build/format.log
clang-format --dry-run --Werror "${files[@]}" >/dev/null 2>"$report"
status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*-Wclang-format-violations.*/\1/p' "$report" | sort -u)

echo "format: ${#files[@]} files checked with $(clang-format --version | head -n 1)"
if [ ${#unformatted[@]} -eq 0 ] && [ "$status" -ne 0 ]; then
  head -n 20 "$report"
  echo "format: clang-format failed (exit $status)"
  exit 1
fi
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "format: ${#unformatted[@]} files differ from .clang-format:"
  printf '  %s\n' "${unformatted[@]}"
  echo "format: fix with: clang-format -i ${unformatted[*]}"
  exit 1
fi
