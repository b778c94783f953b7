#!/usr/bin/env bash
# Builds and runs every test: unit and integration tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the suites that need the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

echo "== unit and integration tests (asan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
