#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# run_browser_test.sh WORKDIR [TEST]: installs playwright-core (no browser:
# the system's chromium is used) into WORKDIR from the committed lock file,
# then runs TEST there (default: the live page test).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/playwright-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
test="${2:-live_page.test.mjs}"
cp "$here/$test" "$here/browser_support.mjs" "$work/"
exec node "$work/$test"
