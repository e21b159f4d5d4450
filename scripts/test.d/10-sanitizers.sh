#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --workflow --preset asan
