#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The fuzz targets (clang, libFuzzer, ASan and UBSan: the classic library's
# exports, the Kalman estimator and the page server's request handling) for a bounded number of
# executions from the seed corpora in fuzz/corpus, fuzz/corpus_kalman and fuzz/corpus_page.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps fuzz
cmake --preset fuzz
cmake --build --preset fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzz_exports fuzz_kalman fuzz_page_request
ctest --test-dir build/fuzz --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
