#!/usr/bin/env bash
# Builds the container library's libFuzzer targets (preset "fuzz": clang, ASan + UBSan), writes
# their seed corpora from the fixture generators and runs every target for SECONDS (default 20).
# Exits non-zero when a target crashes; the crashing input is left in build/<preset>/crashes/.
#   bash scripts/fuzz.sh 20           smoke run (the test command)
#   bash scripts/fuzz.sh 600          the longer run, ten minutes per target
#   FUZZ_TARGETS="fuzz_cnmt" bash scripts/fuzz.sh 60   only some targets
#   bash scripts/fuzz.sh --build-only     builds the targets and stops
#   bash scripts/fuzz.sh --run-only 20    runs targets built before
#   FUZZ_PRESET=ci-fuzz bash scripts/fuzz.sh 20   another preset, built in build/<preset>
set -euo pipefail
cd "$(dirname "$0")/.."
steps=all
case ${1:-} in
  --build-only) steps=build; shift ;;
  --run-only) steps=run; shift ;;
esac
seconds=${1:-20}
preset=${FUZZ_PRESET:-fuzz}
build=build/$preset
python=/usr/bin/python3

if [[ $steps != run ]]; then
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset" -j "${FUZZ_JOBS:-$(nproc)}"
  [[ $steps == all ]] || exit 0
fi

corpus="$build/corpus"
seeds="$build/seeds"
rm -rf "$seeds"
"$python" tests/fixtures/pkggen/pkggen.py seeds "$seeds"
# The NSZ fixtures of the conversion tests give the NCZ targets realistic entries to start from.
if [[ -f tests/fixtures/nxgen/make_nx_fixtures.py ]] &&
    "$python" tests/fixtures/nxgen/make_nx_fixtures.py --out "$seeds/nsz" >/dev/null 2>&1; then
  "$python" tests/fixtures/pkggen/pkggen.py extract-ncz "$seeds/nsz" "$seeds/fuzz_ncz_header"
  "$python" tests/fixtures/pkggen/pkggen.py extract-ncz "$seeds/nsz" "$seeds/fuzz_ncz_restore"
fi

targets=${FUZZ_TARGETS:-$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')}
mkdir -p "$build/crashes"

# Every target runs at the same time, each on one core, so the smoke run takes SECONDS in all.
run_target() {
  local target=$1
  mkdir -p "$corpus/$target"
  [[ -d "$seeds/$target" ]] && cp -n "$seeds/$target"/* "$corpus/$target"/ 2>/dev/null || true
  "$build/bin/$target" "$corpus/$target" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$target-" 2>"$build/$target.log"
}

declare -A pids
for target in $targets; do
  echo "== $target (${seconds}s)"
  run_target "$target" &
  pids[$target]=$!
done

failed=0
for target in $targets; do
  if wait "${pids[$target]}"; then
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$build/$target.log" || echo 'no stats')"
  else
    echo "!! $target crashed; see $build/$target.log and $build/crashes/"
    tail -n 40 "$build/$target.log"
    failed=1
  fi
done
exit "$failed"
