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
# and the script exits non-zero when any stage failed. To save time, the page's tests run beside
# the format check, the fuzz run and the builds, the fuzz run beside the release build (the window
# tests wait for both), and the ThreadSanitizer build beside the asan tests; builds run at low
# priority. Test programs compile their own code at -O0 in the sanitizer builds and share a
# precompiled header (QV_TEST_CXX_FLAGS, QV_TEST_PCH in CMakePresets.json and cmake/modules.cmake).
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

# Builds run at low priority: tests that run beside them (the page's, the asan tests beside the
# ThreadSanitizer build) keep their share of the machine, and a build alone still has all of it.
build() {
  nice -n 10 cmake --build --preset "$@" -j "$jobs"
}

window_build() {
  configure release
  build release --target quorvan-launcher window_test_app qv-standin bench_convert \
    bench_engine_output
}

window_tests() {
  ctest --preset release -L window
}

asan_build() {
  configure asan -DQV_BENCH=OFF
  build asan
}

asan_tests() {
  ctest --preset asan -LE window -j "$jobs"
}

tsan_build() {
  configure tsan -DQV_BENCH=OFF
  build tsan
}

tsan_tests() {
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

declare -A took result
is_selected() { [[ " ${selected[*]} " == *" $1 "* ]]; }

# Runs one part of a stage in a subshell (its own `set -e` and working folder, so a failure ends
# only it) and adds its time to the stage's.
run_part() {
  local stage=$1 part=$2 start=$SECONDS rc
  (set -euo pipefail && "$part")
  rc=$?
  took[$stage]=$((${took[$stage]:-0} + SECONDS - start))
  ((rc == 0)) || result[$stage]="FAILED (exit $rc)"
  return $rc
}

# A part started in the background: its output is kept in a log and shown when it is waited for.
logs=build/test-logs
mkdir -p "$logs"
declare -A background
start_background() {
  local stage=$1 part=$2
  (
    start=$SECONDS
    (set -euo pipefail && "$part") > "$logs/$stage.log" 2>&1
    echo "$? $((SECONDS - start))" > "$logs/$stage.result"
  ) &
  background[$stage]=$!
}
finish_background() {
  local stage=$1 rc seconds
  [[ -n ${background[$stage]:-} ]] || return 0
  echo "== $stage (its output, from the background)"
  wait "${background[$stage]}"
  unset "background[$stage]"
  cat "$logs/$stage.log"
  read -r rc seconds < "$logs/$stage.result"
  took[$stage]=$((${took[$stage]:-0} + seconds))
  ((rc == 0)) || result[$stage]="FAILED (exit $rc)"
  return "$rc"
}

# The page's tests need a core or two: they run beside the format check, the fuzz run and the
# builds. The window tests wait for them and for the fuzz run, so that the window's own speed is
# measured on a quiet machine.
if is_selected page; then
  echo "== page (in the background; its output follows when it ends)"
  start_background page stage_page
fi
if is_selected format; then
  echo "== format"
  run_part format stage_format
fi
# The fuzz run's build is small and its run holds one core per target for a fixed time: it runs
# beside the release build, which is niced and so leaves it its cores.
if is_selected fuzz; then
  if is_selected window; then
    echo "== fuzz (in the background; its output follows when it ends)"
    start_background fuzz stage_fuzz
  else
    echo "== fuzz"
    run_part fuzz stage_fuzz
  fi
fi
if is_selected window; then
  echo "== window"
  if run_part window window_build; then
    finish_background page
    finish_background fuzz
    echo "== window tests"
    run_part window window_tests
  fi
fi
finish_background page
finish_background fuzz
# The ThreadSanitizer build runs beside the asan tests, which leave most of the machine idle.
if is_selected asan; then
  echo "== asan"
  if run_part asan asan_build; then
    if is_selected tsan; then
      echo "== tsan build (in the background; its output follows with the tsan stage)"
      start_background tsan tsan_build
    fi
    run_part asan asan_tests
  fi
fi
if is_selected tsan; then
  echo "== tsan"
  if [[ -n ${background[tsan]:-} ]]; then
    finish_background tsan && run_part tsan tsan_tests
  else
    run_part tsan tsan_build && run_part tsan tsan_tests
  fi
fi

failed=()
results=()
for s in "${all_stages[@]}"; do
  is_selected "$s" || continue
  [[ -z ${result[$s]:-} ]] || failed+=("$s")
  results+=("$(printf '  %-8s %4d s  %s' "$s" "${took[$s]:-0}" "${result[$s]:-passed}")")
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
