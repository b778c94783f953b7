#!/usr/bin/env bash
# Runs the unit and integration tests of a built preset again and again while every core is kept
# busy, to find the tests that pass only while the machine is idle.
#   bash scripts/stress-tests.sh ci-asan 5    each test up to 5 times; stops at its first failure
#   bash scripts/stress-tests.sh ci-tsan 3
# Build the preset first (bash scripts/test.sh asan builds ci-asan; or cmake --build --preset asan).
# Extra arguments go to ctest, e.g. -R 'Launch' to stress some tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:?usage: stress-tests.sh PRESET [REPEATS] [ctest arguments...]}
repeats=${2:-5}
shift $(($# >= 2 ? 2 : 1))
if [[ ! -f build/$preset/CTestTestfile.cmake ]]; then
  echo "build/$preset is not built: run bash scripts/test.sh ${preset#ci-}, or cmake --build --preset $preset, first" >&2
  exit 2
fi

# One busy loop per core, at the tests' own priority, for as long as the tests run.
burners=()
stop_burners() {
  ((${#burners[@]})) && kill "${burners[@]}" 2>/dev/null
  wait "${burners[@]}" 2>/dev/null || true
}
trap stop_burners EXIT
for ((i = 0; i < $(nproc); i++)); do
  sh -c 'while :; do :; done' &
  burners+=($!)
done
echo "== $preset: every test up to $repeats times, ${#burners[@]} busy loops beside them"

ctest_args=(--preset "$preset" -LE window -j "$(nproc)" --repeat "until-fail:$repeats" "$@")
start=$SECONDS
# The ThreadSanitizer runs go through tsan-ctest.sh, with the tests' suppressions (tests/tsan.supp).
if [[ $preset == tsan || $preset == ci-tsan ]]; then
  bash scripts/tsan-ctest.sh "${ctest_args[@]}"
else
  ctest "${ctest_args[@]}"
fi
echo "== passed in $((SECONDS - start)) s"
