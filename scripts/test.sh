#!/usr/bin/env bash
# Builds and runs every test:
#   1. the page's own tests: its logic under Vitest, then the built page in headless Chromium;
#   2. the container library's fuzz targets, each for a short smoke run;
#   3. the real window under Xvfb, against the release build (WebKit and LeakSanitizer do not mix);
#   4. every unit and integration test under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
bash scripts/page-deps.sh

echo "== page tests (Vitest, then Chromium against the built page)"
(
  cd apps/launcher
  npm run --silent check
  npm test --silent
  npm run --silent build -- --outDir ../../build/page-e2e --emptyOutDir --logLevel warn
  QV_PAGE_DIST=../../build/page-e2e npm run --silent test:e2e
)

echo "== fuzz smoke run"
bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-20}"

echo "== window tests (release build, Xvfb)"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -L window

echo "== unit and integration tests (asan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -LE window -j "$jobs"
