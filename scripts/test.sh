#!/usr/bin/env bash
# Builds and runs every test:
#   1. the page's own tests: its logic under Vitest, then the built page in headless Chromium;
#   2. the container library's fuzz targets, each for a short smoke run;
#   3. the real window under Xvfb, against the release build (WebKit and LeakSanitizer do not mix);
#   4. every unit and integration test under AddressSanitizer and UndefinedBehaviorSanitizer;
#   5. the same tests under ThreadSanitizer (not the window: WebKit is opaque to it).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
bash scripts/page-deps.sh
source scripts/node-env.sh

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

echo "== unit and integration tests (tsan)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
# g++ 12's ThreadSanitizer aborts with "unexpected memory mapping" when the kernel randomises
# mappings with more bits than it knows (vm.mmap_rnd_bits above 28); the tests run with address
# randomisation turned off for them alone, which changes nothing on the machine.
ctest_tsan=(ctest --preset tsan -LE window -j "$jobs")
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
  ctest_tsan=(setarch "$(uname -m)" -R "${ctest_tsan[@]}")
fi
"${ctest_tsan[@]}"
