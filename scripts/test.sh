#!/usr/bin/env bash
# Builds and runs every test, in stages (declared below, with what each needs and runs):
#   page     the page's own tests: svelte-check, Vitest, then the built page in headless Chromium
#            and in WebKitGTK (MiniBrowser through WebKitWebDriver);
#   format   the C++ against .clang-format and the naming of its constants, the page's files
#            against Prettier, every shell script through ShellCheck;
#   fuzz     the container library's fuzz targets, each for a short smoke run;
#   window   the real window under Xvfb, against an optimised build (WebKit and LeakSanitizer do
#            not mix) of only what those tests run, plus the benchmarks;
#   asan     every unit and integration test under AddressSanitizer and UndefinedBehaviorSanitizer,
#            and the sanitized launcher under Xvfb through the ends of its page (sanitized.page_ends);
#   tsan     the same tests under ThreadSanitizer (not the window: WebKit is opaque to it).
# Every stage runs even when an earlier one failed; the end lists each stage's time and result,
# and the script exits non-zero when any stage failed.
#
#   bash scripts/test.sh               every stage
#   bash scripts/test.sh asan window   only the stages named
#
# Its builds are its own: the presets ci-release, ci-asan, ci-tsan and ci-fuzz (CMakePresets.json)
# build in build/ci-<name>, as unity builds with warnings as errors, and embed the page built once
# into build/ci-page; a developer's build/<preset> folders are never touched. Ctrl-C, SIGINT or
# SIGTERM stops every process the run started (scripts/lib/run-guard.sh), and two runs never run
# side by side.
set -uo pipefail
cd "$(dirname "$0")/.."

if [[ -z ${TEST_COMMAND_RUN:-} ]]; then
  source scripts/lib/run-guard.sh
  qv_guard_run scripts/test.sh "$@"
fi

jobs=$(nproc)
root=$PWD
page_dir=$root/build/ci-page
logs=build/ci-logs

# ---------------------------------------------------------------------------------------------
# The stages, in the order their results are listed. For each:
#   needs  what must be ready before anything of it runs; the set-up makes only what the chosen
#          stages need: packages (the Debian packages, the tests' ones too), page-tools (npm ci in
#          apps/launcher), page (the page built into build/ci-page, with the page-tools)
#   build  what it builds first: "<preset> [targets...]" in the background, one build after the
#          other in the order of this list, each with all cores at low priority; "early
#          <function>" beside the set-up, which leaves most cores idle; "-" nothing
#   tests  the function that runs its tests (below)
#   when   when its tests run:
#            first    at once after the set-up, before the builds start: a check of seconds
#            beside   in the background from the end of the set-up, beside the builds; its result
#                     is awaited at its place in this list, so the stages after it start their
#                     tests once it is done (two browsers never measure each other)
#            in-turn  once its build is done, one stage after the other
#            last     at low priority after every build, beside the last stage's tests
declare -a stage_names=()
declare -A needs build tests when
stage() { stage_names+=("$1"); needs[$1]=$2; build[$1]=$3; tests[$1]=$4; when[$1]=$5; }
window_targets="quorvan-launcher window_test_app local_release_launcher qv-standin bench_convert bench_engine_output"

#     name   needs            build                        tests         when
stage page   "packages page"  -                            page_tests    beside
stage format "packages page-tools" -                       format_check  first
stage fuzz   "packages"       "early fuzz_build"           fuzz_run      last
stage window "packages page"  "ci-release $window_targets" window_tests  in-turn
stage asan   "packages page"  "ci-asan"                    asan_tests    in-turn
stage tsan   "packages page"  "ci-tsan"                    tsan_tests    in-turn

# What the stages run. Each runs in a subshell of its own with `set -euo pipefail`, from the
# repository's root.

page_tests() {
  cd apps/launcher
  npm run --silent check
  npm test --silent
  QV_PAGE_DIST="$page_dir" npm run --silent test:e2e
  # The built page in WebKitGTK, the users' engine, through WebKitWebDriver.
  QV_PAGE_DIST="$page_dir" npm run --silent test:webkit
}

# Each check runs even when one before it failed, so one run lists everything to fix.
format_check() {
  local failed=0 unformatted caps_constants
  unformatted=$(git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.cc' |
    xargs -0 -P "$jobs" -n 16 clang-format --dry-run 2>&1 |
    { grep -oE '^[^: ]+\.(cpp|hpp|h|cc):' || true; } | sort -u)
  if [[ -n $unformatted ]]; then
    echo "Not formatted as .clang-format says (clang-format -i on each):"
    echo "$unformatted" | tr -d ':' | sed 's/^/  /'
    failed=1
  fi
  # Constants are named kName (CONTRIBUTING): a `const` or `constexpr` variable named in capitals
  # is refused. Macros stay in capitals: the pattern skips preprocessor lines and comments.
  caps_constants=$(git grep -nE \
    '^[^/#]*\b(constexpr|const)\b[^=;(){}]*\b[A-Z][A-Z0-9_]*[A-Z0-9]\s*(\[[^]]*\]\s*)*(=|\{)' \
    -- '*.cpp' '*.hpp' '*.h' '*.cc' || true)
  if [[ -n $caps_constants ]]; then
    echo "Constants are named kName, not in capitals (CONTRIBUTING):"
    echo "$caps_constants" | sed 's/^/  /'
    failed=1
  fi
  # Every shell script, also those only sourced (each names its shell in a directive), through
  # ShellCheck at warning level, following what a script sources (.shellcheckrc). Its style and
  # info notes are left to the author. One script a process: it checks each one whole, with
  # what it sources.
  if ! git ls-files -z -- '*.sh' .ci/run |
    xargs -0 -P "$jobs" -n 1 shellcheck --severity=warning --format=gcc; then
    echo "shellcheck: fix the shell scripts above"
    failed=1
  fi
  # The page's files against Prettier (apps/launcher/.prettierrc.json).
  (cd apps/launcher && npm run --silent format:check) || failed=1
  return "$failed"
}

fuzz_build() {
  FUZZ_PRESET=ci-fuzz nice -n 10 bash scripts/fuzz.sh --build-only
}

# The fuzz run is a smoke run of fixed length: at low priority it takes the cores that the tests
# beside it leave idle.
fuzz_run() {
  FUZZ_PRESET=ci-fuzz nice -n 10 bash scripts/fuzz.sh --run-only "${QV_FUZZ_SECONDS:-20}"
}

window_tests() {
  ctest --preset ci-release -L window
}

asan_tests() {
  ctest --preset ci-asan -LE window -j "$jobs"
}

tsan_tests() {
  bash scripts/tsan-ctest.sh --preset ci-tsan -LE window -j "$jobs"
}

# ---------------------------------------------------------------------------------------------
# The schedule. Nothing below names a stage.

selected=()
if (($#)); then
  for s in "$@"; do
    if [[ -z ${when[$s]:-} ]]; then
      echo "unknown stage '$s'; stages: ${stage_names[*]}" >&2
      exit 2
    fi
  done
  for s in "${stage_names[@]}"; do [[ " $* " != *" $s "* ]] || selected+=("$s"); done
else
  selected=("${stage_names[@]}")
fi

is_needed() {
  local s
  for s in "${selected[@]}"; do [[ " ${needs[$s]} " != *" $1 "* ]] || return 0; done
  return 1
}
chained_build() { [[ ${build[$1]} != - && ${build[$1]} != early\ * ]]; }
early_build() { [[ ${build[$1]} == early\ * ]]; }
has_build() { [[ ${build[$1]} != - ]]; }

# Builds at low priority: the tests that run beside them keep their share of the machine, and a
# build alone still has all of it.
build_preset() {
  local preset=$1
  shift
  local targets=()
  (($#)) && targets=(--target "$@")
  cmake --preset "$preset" > /dev/null
  nice -n 10 cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
}

declare -A took result

# Runs one part of a stage in the foreground and adds its time to the stage's.
run_part() {
  local stage=$1 part=$2 start=$SECONDS rc
  (set -euo pipefail && eval "$part")
  rc=$?
  took[$stage]=$((${took[$stage]:-0} + SECONDS - start))
  ((rc == 0)) || result[$stage]="FAILED (exit $rc)"
  return $rc
}

# Parts that run in the background keep their output in a log, shown when the part is awaited,
# and leave "<exit status> <seconds>" in a result file once they end.
rm -rf "$logs"
mkdir -p "$logs"
run_logged() {
  local name=$1 part=$2 start=$SECONDS
  (set -euo pipefail && eval "$part") > "$logs/$name.log" 2>&1
  echo "$? $((SECONDS - start))" > "$logs/$name.result"
}
started=()
declare -A part_pid
start_background() {
  run_logged "$1" "$2" &
  part_pid[$1]=$!
  started+=("$1")
}
# Waits for the part `name` (started in the background or by the build chain), shows its output
# and adds its time and result to `stage`'s. Answers whether it passed.
finish_part() {
  local name=$1 stage=$2 rc seconds pid
  [[ " ${started[*]} " == *" $name "* ]] || return 1
  echo "== $name (its output, from the background)"
  # A part whose process (its own, or the chain's) ended without its result was killed: it failed.
  pid=${part_pid[$name]:-${chain_pid:-}}
  while [[ ! -f $logs/$name.result ]]; do
    if ! kill -0 "$pid" 2> /dev/null && [[ ! -f $logs/$name.result ]]; then
      echo "1 0" > "$logs/$name.result"
    fi
    sleep 0.2
  done
  cat "$logs/$name.log" 2> /dev/null
  read -r rc seconds < "$logs/$name.result"
  took[$stage]=$((${took[$stage]:-0} + seconds))
  ((rc == 0)) || result[$stage]="FAILED (exit $rc)"
  return "$rc"
}

# A stage's tests in the build chain wait for its build, which may have run beside the set-up.
chained_tests() {
  local s=$1 rc
  if has_build "$s"; then
    while [[ ! -f $logs/$s-build.result ]]; do sleep 0.2; done
    read -r rc _ < "$logs/$s-build.result"
    if ((rc != 0)); then
      echo "not run: the build failed"
      return 1
    fi
  fi
  eval "${tests[$s]}"
}

# The set-up: what the chosen stages need. Without it none of them can run, so a failure here
# ends the run.
start=$SECONDS
made=()
for n in packages page-tools page; do is_needed $n && made+=("$n"); done
echo "== set-up (${made[*]:-nothing})"
setup() {
  if is_needed packages; then bash scripts/install-deps.sh --tests || return; fi
  for s in "${selected[@]}"; do
    early_build "$s" && start_background "$s-build" "${build[$s]#early }"
  done
  if is_needed page-tools || is_needed page; then
    bash scripts/page-deps.sh && source scripts/node-env.sh || return
  fi
  if is_needed page; then
    (cd apps/launcher &&
      npm run --silent build -- --outDir "$page_dir" --emptyOutDir --logLevel warn) || return
  fi
}
if ! setup; then
  echo "!! set-up failed: no stage can run" >&2
  exit 1
fi
setup_seconds=$((SECONDS - start))

for s in "${selected[@]}"; do
  [[ ${when[$s]} != beside ]] || {
    echo "== $s (in the background; its output follows when it ends)"
    start_background "$s" "${tests[$s]}"
  }
done
for s in "${selected[@]}"; do
  [[ ${when[$s]} != first ]] || {
    echo "== $s"
    run_part "$s" "${tests[$s]}"
  }
done

# The chain: the builds one after the other, then the tests that run last. A configure is mostly
# one core's work: done side by side before the first build, they leave the configure at the start
# of each build (which stays, and reports a failure in its own stage) almost nothing to do.
chain=()
presets=()
for s in "${selected[@]}"; do
  chained_build "$s" || continue
  chain+=("$s-build:build_preset ${build[$s]}")
  presets+=("${build[$s]%% *}")
done
for s in "${selected[@]}"; do
  [[ ${when[$s]} != last ]] || chain+=("$s:chained_tests $s")
done
if ((${#chain[@]})); then
  for link in "${chain[@]}"; do started+=("${link%%:*}"); done
  echo "== in the background, one after the other: ${chain[*]%%:*}"
  (
    for preset in "${presets[@]}"; do cmake --preset "$preset" > /dev/null 2>&1 & done
    wait
    for link in "${chain[@]}"; do run_logged "${link%%:*}" "${link#*:}"; done
  ) &
  chain_pid=$!
fi

for s in "${selected[@]}"; do
  case ${when[$s]} in
    beside) finish_part "$s" "$s" ;;
    in-turn)
      if ! has_build "$s" || finish_part "$s-build" "$s"; then
        echo "== $s tests"
        run_part "$s" "${tests[$s]}"
      fi
      ;;
  esac
done
for s in "${selected[@]}"; do
  [[ ${when[$s]} == last ]] || continue
  early_build "$s" && finish_part "$s-build" "$s"
  finish_part "$s" "$s"
done
wait

failed=()
echo
echo "== stages (a stage's time is that of its builds and tests; many ran side by side)"
printf '  %-8s %4d s  passed\n' set-up "$setup_seconds"
for s in "${selected[@]}"; do
  [[ -z ${result[$s]:-} ]] || failed+=("$s")
  printf '  %-8s %4d s  %s\n' "$s" "${took[$s]:-0}" "${result[$s]:-passed}"
done
echo "  total    $SECONDS s"
if ((${#failed[@]})); then
  echo "!! failed: ${failed[*]}"
  exit 1
fi
echo "all stages passed"
