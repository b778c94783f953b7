#!/usr/bin/env bash
# Checks that the test command stops everything it started, and that two runs never run side by
# side. Runs `bash scripts/test.sh [STAGES...]` and waits until a process named PATTERN runs in it
# (by default a compiler: its builds are under way); then, by the mode:
#   (none)        sends it SIGINT; fails unless within 5 s it has exited with a non-zero status
#                 and no process of its run is left
#   --second      starts a second run (stage format) beside it; fails unless that one refuses to
#                 start, with status 2, while the first goes on; then stops the first as above
#   --leftovers   kills the first run's watcher with SIGKILL, which leaves the run's processes
#                 behind; fails unless a second run (stage format) stops them all before it
#                 starts, and passes
#   bash scripts/check-test-interrupt.sh                    every stage, during the builds
#   QV_SIGNAL=TERM bash scripts/check-test-interrupt.sh asan
#   QV_WAIT_FOR='^(chrome|chromium)' bash scripts/check-test-interrupt.sh page
set -uo pipefail
cd "$(dirname "$0")/.." || exit
source scripts/lib/run-guard.sh
mode=interrupt
case ${1:-} in
  --second) mode=second; shift ;;
  --leftovers) mode=leftovers; shift ;;
esac
signal=${QV_SIGNAL:-INT}
pattern=${QV_WAIT_FOR:-^(cc1plus|clang-16|clang\+\+-16)$}
out=$(mktemp)
second_out=$(mktemp)
trap 'rm -f "$out" "$second_out"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
ms_since() { echo $((($(qv_now) - $1) / 1000)); }
# What is left of the run: its marked processes and every member of its session (the kernel gives
# the session's number to no other while a member lives; this only counts, it stops nothing).
run_left() {
  { qv_run_pids "$token" "$sid"; qv_session_processes "$sid" | cut -d ' ' -f 1; } | sort -u
}

# With job control on, the command starts as a terminal's foreground job would: a script's
# background job would otherwise ignore SIGINT, and could not catch it.
set -m
bash scripts/test.sh "$@" > "$out" 2>&1 &
command_pid=$!
set +m

# The run's session and mark, from its record; then a process named PATTERN in it.
started=$(qv_now)
while :; do
  if ! kill -0 "$command_pid" 2> /dev/null; then
    echo "FAIL: the test command ended before a '$pattern' process ran; its output:"
    tail -n 30 "$out"
    exit 1
  fi
  if [[ -f $qv_record ]] && read -r watcher sid token _ < "$qv_record" &&
    [[ $watcher == "$command_pid" ]]; then
    seen=$(qv_run_pids "$token" "$sid" | while read -r pid; do
      grep -qE "$pattern" "/proc/$pid/comm" 2> /dev/null && cat "/proc/$pid/comm" && break
    done)
    [[ -z $seen ]] || break
  fi
  sleep 0.2
done
echo "after $(($(ms_since "$started") / 1000)) s: $seen runs;" \
  "$(qv_run_pids "$token" "$sid" | wc -l) processes in the run"

# Stops the first run with the signal and checks that nothing of it is left 5 s later.
interrupt() {
  local sent rc ended_ms left
  echo "SIG$signal to the test command (pid $command_pid)"
  sent=$(qv_now)
  kill -"$signal" "$command_pid"
  wait "$command_pid"
  rc=$?
  ended_ms=$(ms_since "$sent")
  while (($(ms_since "$sent") < 5000)); do sleep 0.1; done
  left=$(run_left)
  echo "the test command exited with status $rc after $ended_ms ms;" \
    "processes of its run left after 5 s: $(wc -w <<< "$left")"
  ((ended_ms <= 5000)) || fail "the command took more than 5 s to exit"
  ((rc != 0)) || fail "exit status 0"
  if [[ -n $left ]]; then
    fail "still running:"
    ps -o pid=,pgid=,sid=,args= -p "$(paste -sd, <<< "$left")"
  fi
}

case $mode in
  interrupt) interrupt ;;
  second)
    bash scripts/test.sh format > "$second_out" 2>&1
    rc=$?
    echo "a second run beside it exited with status $rc: $(head -n 1 "$second_out")"
    ((rc == 2)) || fail "the second run did not refuse to start"
    kill -0 "$command_pid" 2> /dev/null || fail "the first run ended"
    interrupt
    ;;
  leftovers)
    kill -KILL "$command_pid"
    wait "$command_pid" 2> /dev/null
    echo "killed the watcher (SIGKILL): $(qv_run_pids "$token" "$sid" | wc -l) processes of its" \
      "run left behind"
    bash scripts/test.sh format > "$second_out" 2>&1
    rc=$?
    left=$(run_left)
    echo "a second run exited with status $rc; processes of the first run left:" \
      "$(wc -w <<< "$left")"
    grep -q 'stopping what an earlier run left running' "$second_out" ||
      fail "the second run did not say it stopped the first one's processes"
    ((rc == 0)) || fail "the second run failed: $(tail -n 5 "$second_out")"
    [[ -z $left ]] || fail "still running: $left"
    ;;
esac
((status == 0)) && echo "PASS"
exit $status
