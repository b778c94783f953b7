#!/usr/bin/env bash
# Runs ctest with the arguments given, for a ThreadSanitizer build.
# g++ 12's ThreadSanitizer aborts with "unexpected memory mapping" when the kernel randomises
# mappings with more bits than it knows (vm.mmap_rnd_bits above 28); the tests then run with
# address randomisation turned off for them alone, which changes nothing on the machine.
# The tests' own suppressions (tests/tsan.supp: reports of glibc's internals that are no race) go
# with every run: the test presets name them in TSAN_OPTIONS, and a run without a preset gets them
# here.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${TSAN_OPTIONS:-} != *suppressions=* ]]; then
  export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$PWD/tests/tsan.supp"
fi
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
  exec setarch "$(uname -m)" -R ctest "$@"
fi
exec ctest "$@"
