#!/usr/bin/env bash
# The fuzz targets (clang, libFuzzer, ASan and UBSan: the classic library's
# exports and the Kalman estimator) for a bounded number of
# executions from the seed corpora in fuzz/corpus and fuzz/corpus_kalman.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps fuzz
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_exports fuzz_kalman
ctest --test-dir build/fuzz --output-on-failure
