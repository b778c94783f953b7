#!/usr/bin/env bash
# Checks that an interrupted test command stops everything it started: runs
# `bash scripts/test.sh [STAGES...]`, waits until a process named PATTERN runs in it (by default a
# compiler: its builds are under way), sends it SIGINT, and fails unless within 5 s the command
# has exited with a non-zero status and no process of its run is left.
#   bash scripts/check-test-interrupt.sh                    every stage, during the builds
#   QV_SIGNAL=TERM bash scripts/check-test-interrupt.sh asan
#   QV_WAIT_FOR='^(chrome|chromium)' bash scripts/check-test-interrupt.sh page
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/run-guard.sh
signal=${QV_SIGNAL:-INT}
pattern=${QV_WAIT_FOR:-^(cc1plus|clang-16|clang\+\+-16)$}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# With job control on, the command starts as a terminal's foreground job would: a script's
# background job would otherwise ignore SIGINT, and could not catch it.
set -m
bash scripts/test.sh "$@" > "$out" 2>&1 &
command_pid=$!
set +m

# The run's session and mark, from its record; then a process named PATTERN in it.
for ((i = 0; ; i++)); do
  if ! kill -0 "$command_pid" 2> /dev/null; then
    echo "FAIL: the test command ended before a '$pattern' process ran; its output:"
    tail -n 30 "$out"
    exit 1
  fi
  if [[ -f $qv_record ]] && read -r watcher _ sid token < "$qv_record" &&
    [[ $watcher == "$command_pid" ]]; then
    seen=
    for pid in $(qv_run_pids "$token" "$sid" | sort -u); do
      if grep -qE "$pattern" "/proc/$pid/comm" 2> /dev/null; then
        seen=$pid
        break
      fi
    done
    [[ -z $seen ]] || break
  fi
  sleep 0.2
done
before=$(qv_run_pids "$token" "$sid" | sort -u | wc -l)
echo "after $((i / 5)) s: $(cat "/proc/$seen/comm" 2> /dev/null) runs; $before processes in the run;" \
  "SIG$signal to the test command (pid $command_pid)"

sent=$(date +%s%N)
kill -"$signal" "$command_pid"
wait "$command_pid"
rc=$?
ended_ms=$((($(date +%s%N) - sent) / 1000000))

# What is left 5 s after the signal.
while (($(date +%s%N) - sent < 5000000000)); do sleep 0.1; done
left=$(qv_run_pids "$token" "$sid" | sort -u)

echo "the test command exited with status $rc after $ended_ms ms;" \
  "processes of its run left after 5 s: $(wc -w <<< "$left")"
status=0
if ((ended_ms > 5000)); then
  echo "FAIL: the command took more than 5 s to exit"
  status=1
fi
if ((rc == 0)); then
  echo "FAIL: exit status 0"
  status=1
fi
if [[ -n $left ]]; then
  echo "FAIL: still running:"
  # shellcheck disable=SC2086
  ps -o pid=,pgid=,sid=,args= -p $(echo $left | tr ' ' ,)
  status=1
fi
((status == 0)) && echo "PASS"
exit $status
