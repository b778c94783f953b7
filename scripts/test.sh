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
# and the script exits non-zero when any stage failed. To save time the builds run one after the
# other in the background, at low priority, and each stage's tests start once its build is done:
# the page's tests run beside the first builds, the window tests (once the page's tests are done)
# beside the asan build, the asan tests beside the ThreadSanitizer build; the fuzz build runs beside
# the set-up and the fuzz run, at low priority as well, beside the ThreadSanitizer tests. All three
# builds are unity builds, and in the sanitizer builds the test programs compile their own code at
# -O0 and share a precompiled header (CMAKE_UNITY_BUILD, QV_TEST_CXX_FLAGS and QV_TEST_PCH in
# CMakePresets.json and cmake/modules.cmake).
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

# The fuzz build needs the packages only: it runs beside the rest of the set-up, which leaves most
# cores idle.
stage_fuzz_build() {
  nice -n 10 bash scripts/fuzz.sh --build-only
}

# The fuzz run is a smoke run of fixed length: at low priority it takes the cores that the tests
# beside it leave idle.
stage_fuzz_run() {
  while [[ ! -f $logs/fuzz-build.result ]]; do sleep 1; done
  local rc
  read -r rc _ < "$logs/fuzz-build.result"
  if ((rc != 0)); then
    echo "not run: the fuzz build failed"
    return 1
  fi
  nice -n 10 bash scripts/fuzz.sh --run-only "${QV_FUZZ_SECONDS:-20}"
}

# Builds run at low priority: tests that run beside them keep their share of the machine, and a
# build alone still has all of it.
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

# A configure is mostly one core's work. Done side by side before the first build, they leave the
# configure at the start of each build (which stays, and reports a failure in its own stage)
# almost nothing to do.
configure_side_by_side() {
  is_selected window && configure release &
  is_selected asan && configure asan -DQV_BENCH=OFF &
  is_selected tsan && configure tsan -DQV_BENCH=OFF &
  wait
}

selected=("$@")
((${#selected[@]})) || selected=("${all_stages[@]}")
for s in "${selected[@]}"; do
  if [[ ! " ${all_stages[*]} " == *" $s "* ]]; then
    echo "unknown stage '$s'; stages: ${all_stages[*]}" >&2
    exit 2
  fi
done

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

# Parts that run in the background keep their output in a log, shown when the part is waited for,
# and leave "<exit status> <seconds>" in a result file once they end.
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
run_logged() {
  local name=$1 part=$2 start=$SECONDS
  (set -euo pipefail && "$part") > "$logs/$name.log" 2>&1
  echo "$? $((SECONDS - start))" > "$logs/$name.result"
}
declare -A background
start_background() {
  local name=$1 part=$2
  run_logged "$name" "$part" &
  background[$name]=$!
}
# Waits for the part `name` (started in the background, or by the build chain), shows its output
# and adds its time and result to `stage`'s. Answers whether it passed.
finish_part() {
  local name=$1 stage=$2 rc seconds
  [[ -n ${background[$name]:-} || -n ${chained[$name]:-} ]] || return 1
  echo "== $name (its output, from the background)"
  if [[ -n ${background[$name]:-} ]]; then
    wait "${background[$name]}"
    unset "background[$name]"
  else
    # A chain that ended without the part's result (killed) counts as the part failing.
    while [[ ! -f $logs/$name.result ]]; do
      if ! kill -0 "$chain_pid" 2> /dev/null && [[ ! -f $logs/$name.result ]]; then
        echo "1 0" > "$logs/$name.result"
      fi
      sleep 1
    done
  fi
  cat "$logs/$name.log" 2> /dev/null
  read -r rc seconds < "$logs/$name.result"
  took[$stage]=$((${took[$stage]:-0} + seconds))
  ((rc == 0)) || result[$stage]="FAILED (exit $rc)"
  return "$rc"
}

# What every stage needs: the Debian packages, the page's tools and the built page. Without them
# no stage can run, so a failure here ends the run.
start=$SECONDS
echo "== set-up (packages, npm ci, page build)"
if ! {
  bash scripts/install-deps.sh &&
    { ! is_selected fuzz || start_background fuzz-build stage_fuzz_build; } &&
    bash scripts/page-deps.sh &&
    source scripts/node-env.sh &&
    (cd apps/launcher &&
      npm run --silent build -- --outDir "$page_dir" --emptyOutDir --logLevel warn)
}; then
  echo "!! set-up failed: no stage can run" >&2
  kill -- "${background[@]}" 2> /dev/null
  exit 1
fi
setup_seconds=$((SECONDS - start))

# The page's tests run beside the format check and the first builds.
if is_selected page; then
  echo "== page (in the background; its output follows when it ends)"
  start_background page stage_page
fi
if is_selected format; then
  echo "== format"
  run_part format stage_format
fi

# The builds, one after the other in the background: each at full width, in the order their
# tests are wanted, and last the fuzz run, beside the last tests. A failed build ends only its own
# stage.
declare -A chained
chain=()
is_selected window && chain+=(window-build:window_build)
is_selected asan && chain+=(asan-build:asan_build)
is_selected tsan && chain+=(tsan-build:tsan_build)
is_selected fuzz && chain+=(fuzz-run:stage_fuzz_run)
for link in "${chain[@]}"; do chained[${link%%:*}]=1; done
if ((${#chain[@]})); then
  echo "== in the background, one after the other: ${chain[*]%%:*}"
  (
    configure_side_by_side > /dev/null 2>&1
    for link in "${chain[@]}"; do run_logged "${link%%:*}" "${link#*:}"; done
  ) &
  chain_pid=$!
fi

# The window tests wait for the page's, so that two browsers never measure each other.
if is_selected window; then
  if finish_part window-build window; then
    finish_part page page
    echo "== window tests"
    run_part window window_tests
  fi
fi
finish_part page page
if is_selected asan && finish_part asan-build asan; then
  echo "== asan tests"
  run_part asan asan_tests
fi
if is_selected tsan && finish_part tsan-build tsan; then
  echo "== tsan tests"
  run_part tsan tsan_tests
fi
if is_selected fuzz; then
  finish_part fuzz-build fuzz
  finish_part fuzz-run fuzz
fi
wait

failed=()
results=()
for s in "${all_stages[@]}"; do
  is_selected "$s" || continue
  [[ -z ${result[$s]:-} ]] || failed+=("$s")
  results+=("$(printf '  %-8s %4d s  %s' "$s" "${took[$s]:-0}" "${result[$s]:-passed}")")
done
echo
echo "== stages (a stage's time is that of its builds and tests; many ran side by side)"
printf '  %-8s %4d s  passed\n' set-up "$setup_seconds"
printf '%s\n' "${results[@]}"
echo "  total    $((SECONDS)) s"
if ((${#failed[@]})); then
  echo "!! failed: ${failed[*]}"
  exit 1
fi
echo "all stages passed"
