#!/usr/bin/env bash
# Builds and runs every test, in stages:
#   page     the page's own tests: svelte-check, Vitest, then the built page in headless Chromium;
#   format   the C++ against .clang-format;
#   fuzz     the container library's fuzz targets, each for a short smoke run;
#   window   the real window under Xvfb, against the release build (WebKit and LeakSanitizer do
#            not mix); the release build compiles only what those tests run, plus the benchmarks;
#   asan     every unit and integration test under AddressSanitizer and UndefinedBehaviorSanitizer;
#   tsan     the same tests under ThreadSanitizer (not the window: WebKit is opaque to it).
# Every stage runs even when an earlier one failed; the end lists each stage's time and result,
# and the script exits non-zero when any stage failed.
#
#   bash scripts/test.sh               every stage
#   bash scripts/test.sh asan window   only the stages named, in the order above
#
# The page is built once into build/page and every C++ build embeds it from there, so npm runs
# once per run and never concurrently.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
all_stages=(page format fuzz window asan tsan)
page_dir=$PWD/build/page

# Each configure names the page folder and makes warnings errors; benchmarks are built (and so
# kept compiling) by the release build alone.
configure() {
  local preset=$1
  shift
  cmake --preset "$preset" -DQV_BUILT_PAGE_DIR="$page_dir" -DQV_WERROR=ON "$@" >/dev/null
}

stage_page() {
  cd apps/launcher
  npm run --silent check
  npm test --silent
  QV_PAGE_DIST="$page_dir" npm run --silent test:e2e
}

stage_format() {
  local unformatted
  unformatted=$(git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc' |
    xargs -0 -P "$jobs" -n 16 clang-format --dry-run 2>&1 |
    { grep -oE '^[^: ]+\.(cpp|hpp|h|cc):' || true; } | sort -u)
  if [[ -n $unformatted ]]; then
    echo "Not formatted as .clang-format says (clang-format -i on each):"
    echo "$unformatted" | tr -d ':' | sed 's/^/  /'
    return 1
  fi
}

stage_fuzz() {
  bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-20}"
}

stage_window() {
  configure release
  cmake --build --preset release -j "$jobs" --target \
    quorvan-launcher window_test_app qv-standin bench_convert bench_engine_output
  ctest --preset release -L window
}

stage_asan() {
  configure asan -DQV_BENCH=OFF
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -LE window -j "$jobs"
}

stage_tsan() {
  configure tsan -DQV_BENCH=OFF
  cmake --build --preset tsan -j "$jobs"
  bash scripts/tsan-ctest.sh --preset tsan -LE window -j "$jobs"
}

selected=("$@")
((${#selected[@]})) || selected=("${all_stages[@]}")
for s in "${selected[@]}"; do
  if [[ ! " ${all_stages[*]} " == *" $s "* ]]; then
    echo "unknown stage '$s'; stages: ${all_stages[*]}" >&2
    exit 2
  fi
done

# What every stage needs: the Debian packages, the page's tools and the built page. Without them
# no stage can run, so a failure here ends the run.
start=$SECONDS
echo "== set-up (packages, npm ci, page build)"
if ! {
  bash scripts/install-deps.sh &&
    bash scripts/page-deps.sh &&
    source scripts/node-env.sh &&
    (cd apps/launcher &&
      npm run --silent build -- --outDir "$page_dir" --emptyOutDir --logLevel warn)
}; then
  echo "!! set-up failed: no stage can run" >&2
  exit 1
fi
setup_seconds=$((SECONDS - start))

results=()
failed=()
for s in "${all_stages[@]}"; do
  [[ " ${selected[*]} " == *" $s "* ]] || continue
  echo "== $s"
  start=$SECONDS
  # A subshell per stage: its own `set -e` and working folder, and a failure ends only it.
  (set -euo pipefail && "stage_$s")
  rc=$?
  took=$((SECONDS - start))
  if ((rc == 0)); then
    results+=("$(printf '  %-8s %4d s  passed' "$s" "$took")")
  else
    results+=("$(printf '  %-8s %4d s  FAILED (exit %d)' "$s" "$took" "$rc")")
    failed+=("$s")
  fi
done

echo
echo "== stages"
printf '  %-8s %4d s  passed\n' set-up "$setup_seconds"
printf '%s\n' "${results[@]}"
echo "  total    $((SECONDS)) s"
if ((${#failed[@]})); then
  echo "!! failed: ${failed[*]}"
  exit 1
fi
echo "all stages passed"
