#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The fuzz target (clang, libFuzzer, ASan and UBSan) for a bounded number of
# executions from the seed corpus in fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps fuzz
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_exports
ctest --test-dir build/fuzz --output-on-failure
