#!/usr/bin/env bash
# The start-up clean-up of the test command's watcher (qv_take_lock) against a stale record of an
# earlier run (build/ci-run: watcher, session, mark, leader's start time) whose session leader is
# gone. Each case starts its processes from a shell that leads a new session, starts sleeps in it
# and ends, so the session's number outlives its leader.
#   1. A daemon of another program holds the recorded session number, and the earlier run left a
#      marked process in a session of its own: the marked one is stopped, the daemon lives on.
#   2. The earlier run's own session, left with a marked and an unmarked process (one that cleared
#      its environment): both are stopped.
#   bash stale_record_test.sh SOURCE_ROOT
set -uo pipefail
root=$(cd "${1:?usage: stale_record_test.sh SOURCE_ROOT}" && pwd)
work=$(mktemp -d)
started=()
cleanup() {
  ((${#started[@]})) && kill -KILL "${started[@]}" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Alive: there, and not a zombie waiting for its parent.
alive() {
  local stat
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}
session_of() {
  local stat fields
  read -r stat < "/proc/$1/stat"
  read -ra fields <<< "${stat##*) }"
  echo "${fields[3]}"
}

# Runs `script` (sh) in a new session whose leader ends at once, leaving what it started in the
# background; the script writes the pids it starts to the file named by $0. Prints those pids.
in_abandoned_session() {
  local out=$work/pids.$RANDOM script=$1
  shift
  # A background child of a script leads no process group, so setsid makes the session without
  # forking: the leader is this shell's child, and the wait takes it away entirely (a zombie
  # leader would still hold the number). Nothing of the session keeps this shell's output open
  # (the caller reads it to its end).
  "$@" setsid sh -c "$script" "$out" > /dev/null 2>&1 < /dev/null &
  wait $!
  cat "$out"
}

# A stale record naming session `sid` and mark `token`, with a watcher and a leader start time
# that belong to no running process; then the clean-up of a new run in the same folder.
clean_up_after() {
  local sid=$1 token=$2 folder=$work/clone.$RANDOM
  mkdir -p "$folder/build"
  echo "999999999 $sid $token 1" > "$folder/build/ci-run"
  (cd "$folder" && source "$root/scripts/lib/run-guard.sh" && qv_take_lock)
}

# 1. The daemon, unmarked, alone in its leaderless session; the earlier run's marked process in
#    another session.
token=stale-$$-$RANDOM
daemon=$(in_abandoned_session 'sleep 300 & echo $! >> "$0"')
started+=("$daemon")
ours=$(in_abandoned_session 'sleep 300 & echo $! >> "$0"' env TEST_COMMAND_RUN="$token")
started+=("$ours")
sid=$(session_of "$daemon")
alive "$daemon" && alive "$ours" || fail "the processes did not start"
[[ -e /proc/$sid ]] && fail "the daemon's session leader (pid $sid) is still there"
out=$(clean_up_after "$sid" "$token" 2>&1) || fail "the clean-up failed: $out"
alive "$daemon" || fail "the daemon holding the recorded session $sid was stopped"
alive "$ours" && fail "the earlier run's marked process $ours was left running"
echo "1. session $sid held by a daemon: daemon alive: $(alive "$daemon" && echo yes || echo no);" \
  "the run's marked process alive: $(alive "$ours" && echo yes || echo no)"

# 2. The earlier run's session, left with a marked and an unmarked process.
token=stale-$$-$RANDOM
read -r -d '' marked unmarked < <(in_abandoned_session \
  'sleep 300 & echo $! >> "$0"; env -u TEST_COMMAND_RUN sleep 300 & echo $! >> "$0"' \
  env TEST_COMMAND_RUN="$token")
started+=("$marked" "$unmarked")
sid=$(session_of "$marked")
alive "$marked" && alive "$unmarked" || fail "the processes did not start"
[[ $(session_of "$unmarked") == "$sid" ]] || fail "the two processes are in different sessions"
grep -qz "TEST_COMMAND_RUN=" "/proc/$unmarked/environ" && fail "the unmarked process carries a mark"
out=$(clean_up_after "$sid" "$token" 2>&1) || fail "the clean-up failed: $out"
grep -q 'stopping what an earlier run left running' <<< "$out" ||
  fail "the clean-up did not say it stopped the earlier run's processes: $out"
alive "$marked" && fail "the earlier run's marked process $marked was left running"
alive "$unmarked" && fail "the earlier run's unmarked process $unmarked (in its session) was left"
echo "2. the earlier run's session $sid: marked alive: $(alive "$marked" && echo yes || echo no);" \
  "unmarked alive: $(alive "$unmarked" && echo yes || echo no)"

((status == 0)) && echo PASS
exit $status
