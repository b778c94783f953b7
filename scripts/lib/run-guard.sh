# shellcheck shell=bash
# Sourced by scripts/test.sh: runs the test command as a child in a session of its own, watched
# by this shell, which does nothing but wait for it. The run's processes (builds, test programs,
# fuzzers, X servers, browsers, servers) are the processes of that session and those whose
# environment carries the run's mark, TEST_COMMAND_RUN (which finds one that started a session of
# its own; the name has none of the prefixes that the stand-ins record, QV_ among them, so tests
# that compare a child's environment do not see it). The session counts only while a process
# carrying the mark is in it (qv_run_pids): its number may belong to another program's session
# once the run's processes have gone. On SIGINT, SIGTERM or SIGHUP, or when the run
# ends, every one of them is stopped: the signal first, which lets ninja delete the outputs it was
# writing, then SIGKILL after a grace time.
#
# A lock (build/ci.lock, held by the watcher alone: no program of the run inherits it) and a
# record of the run (build/ci-run: the watcher's pid, the session, the mark, the session leader's
# start time) keep two runs apart: a new run refuses to start while another is running, and stops
# what an earlier run left behind (a run whose watcher was killed with SIGKILL) before it starts.

qv_lock=build/ci.lock
qv_record=build/ci-run

# The start time of a process, in clock ticks since boot: with the pid, it names one process even
# after its pid is reused.
qv_start_time() {
  local stat fields
  read -r stat 2> /dev/null < "/proc/$1/stat" || return 1
  read -ra fields <<< "${stat##*) }"
  echo "${fields[19]}"
}

# The processes of session `sid`, one "pid start-time" line each, but never this shell; a zombie
# has ended already (only its parent's wait can take it away). After the command's name in
# /proc/<pid>/stat: state, parent, process group, session, and the start time 18 fields later.
# (Two processes in all: on a loaded machine a loop over /proc in the shell takes most of a second.)
qv_session_processes() {
  cat /proc/[0-9]*/stat 2> /dev/null |
    awk -v sid="$1" -v self="$$" '{ pid = $1; sub(/.*\) /, "")
      if ($4 == sid && $1 != "Z" && pid != self) print pid, $20 }'
}

# The pids of the processes that carry the run's mark `token` in their environment.
qv_marked_pids() {
  grep -lzx -- "TEST_COMMAND_RUN=$1" /proc/[0-9]*/environ 2> /dev/null |
    sed -n 's#^/proc/\([0-9]*\)/environ$#\1#p' | grep -vx "$$"
}

# The pids of the run marked `token` whose session is `sid`, but never this shell's. A session's
# number alone names nothing: once its leader is gone, the number is a pid like any other, and
# another program's session (a daemon that forked and left its leader behind) may hold it. The
# kernel gives a session's number to no new process while any member of the session lives, so
# the session is the run's while one of its members carries the run's mark; then its unmarked
# members (programs that cleared their environment) are the run's too. `known` ("pid:start-time"
# words) names members seen in the run's session before, which stay the run's while they live
# with that start time, also once no marked member is left.
qv_run_pids() {
  local token=$1 sid=$2 known=${3:-} marked
  marked=$(qv_marked_pids "$token")
  {
    [[ -z $marked ]] || echo "$marked"
    [[ -z $sid ]] || qv_session_processes "$sid" |
      awk -v marked=" ${marked//$'\n'/ } " -v known=" $known " '
        { members[$1] = $2; if (index(marked, " " $1 " ")) vouched = 1 }
        END { for (pid in members)
                if (vouched || index(known, " " pid ":" members[pid] " ")) print pid }'
  } | sort -u
}

# Microseconds since the epoch.
qv_now() { echo "${EPOCHREALTIME/./}"; }

# Stops every process of the run: SIGTERM, again to those that appear meanwhile, for `grace`
# milliseconds (2500 by default), then SIGKILL to what is left. Returns once none is left, or
# fails after 1 s more.
qv_stop_run() {
  local token=$1 sid=$2 grace=${3:-2500} pids start signal=TERM known='' pid
  start=$(qv_now)
  while :; do
    pids=$(qv_run_pids "$token" "$sid" "$known")
    [[ -n $pids ]] || return 0
    # The session's members found as the run's stay its own, with their start times, when the
    # marked ones have gone first.
    for pid in $pids; do known+=" $pid:$(qv_start_time "$pid")"; done
    (($(qv_now) - start < grace * 1000)) || signal=KILL
    (($(qv_now) - start < (grace + 1000) * 1000)) || return 1
    # shellcheck disable=SC2086
    kill -$signal $pids 2> /dev/null
    sleep 0.1
  done
}

# Takes the lock, which only a running run's watcher holds, or exits with status 2 when another
# run holds it. Then stops what an earlier run left running, if anything.
qv_take_lock() {
  mkdir -p build
  exec 9> "$qv_lock"
  local pid sid token leader leader_start
  if ! flock -n 9; then
    read -r pid _ < "$qv_record" 2> /dev/null
    echo "another test run (pid ${pid:-unknown}) is running in this folder: wait for it or stop" \
      "it (kill ${pid:-its pid})" >&2
    exit 2
  fi
  if [[ -f $qv_record ]] && read -r pid sid token leader_start < "$qv_record"; then
    # A live leader that started at another time leads a new session of the same number. With
    # the leader gone, qv_run_pids takes the session's members only when a marked one is there.
    if leader=$(qv_start_time "$sid") && [[ $leader != "$leader_start" ]]; then sid=; fi
  fi
  if [[ -n ${token:-} && -n $(qv_run_pids "$token" "$sid") ]]; then
    echo "== stopping what an earlier run left running"
    qv_stop_run "$token" "$sid" 2000
  fi
}

# Runs `bash <script> <arguments>` as the watched run and exits with its status: 130 after
# SIGINT, 143 after SIGTERM, 129 after SIGHUP.
qv_guard_run() {
  local script=$1 rc
  shift
  qv_take_lock
  qv_sid=
  trap 'qv_stop_and_exit 130' INT
  trap 'qv_stop_and_exit 143' TERM
  trap 'qv_stop_and_exit 129' HUP
  qv_token="$$-${EPOCHREALTIME/./}-$RANDOM"
  # Started in the background from a script, the child leads no process group yet, so setsid makes
  # its session without forking and $! is the session's id. A script's background child starts
  # with SIGINT and SIGQUIT ignored, which every program of the run would inherit (and a test that
  # stops a child with SIGINT would fail): env gives them their default handling back.
  TEST_COMMAND_RUN=$qv_token setsid env --default-signal=INT,QUIT bash "$script" "$@" 9>&- &
  qv_sid=$!
  echo "$$ $qv_sid $qv_token $(qv_start_time "$qv_sid")" > "$qv_record"
  wait "$qv_sid"
  rc=$?
  # What the run started and left running (a server a test forgot) ends with it.
  qv_stop_run "$qv_token" "$qv_sid" 1000
  rm -f "$qv_record"
  exit "$rc"
}

qv_stop_and_exit() {
  trap '' INT TERM HUP
  echo >&2
  echo "!! interrupted: stopping every process of the run" >&2
  if [[ -n $qv_sid ]]; then
    qv_stop_run "$qv_token" "$qv_sid"
    rm -f "$qv_record"
  fi
  exit "$1"
}
