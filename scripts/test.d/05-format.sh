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

# One clang-format per file, as many at once as there are cores: each names
# its file when it differs.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' sh {} | sort)

echo "format: ${#files[@]} files checked with $(clang-format --version | head -n 1)"
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "format: ${#unformatted[@]} files differ from .clang-format:"
  printf '  %s\n' "${unformatted[@]}"
  echo "format: fix with: clang-format -i ${unformatted[*]}"
  exit 1
fi
