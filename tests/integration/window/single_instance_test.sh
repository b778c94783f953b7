#!/bin/bash
# One launcher per data folder. Launcher A runs on folder 1 and launcher C on folder 2, side by
# side. A second start on folder 1 with the session bus (by its path, then through a link to it)
# brings A's window to the front and ends with status 0; one without a session bus shows the
# message, in Italian under an Italian locale, in a dialog, and ends with status 1 once the dialog
# is closed; qv-dev on folder 1 is refused with status 2. None of them changes any file of folder
# 1, A's log included. A start on folder 3, which has a folder at its lock file's name, shows
# why in a dialog and ends with status 1 once it is closed; so do a start without a bus on a folder
# whose content folder links to a disk that is not connected, which writes neither log nor
# settings, starts without a bus on a data folder that links to a disk not connected and on one
# with a file above it, which make nothing, and one on a folder whose name is not UTF-8 that
# qv-dev holds, without a word from Pango or GTK about the name. After A is killed with SIGKILL a
# new start on folder 1 opens its window at once. A first start on a folder not there yet, named
# with a trailing "/", meets a second start by the plain path the same way; with GLib's criticals
# made fatal, the second start prints nothing and the first ends on SIGTERM with status 0.
# Each dialog says why under a heading, both in the language of the message.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" single_instance_test.sh LAUNCHER QV_DEV
set -u
# The script runs on a session bus of its own, whoever started it: the starts "with a bus" meet
# there, and a developer's desktop bus is never reached.
if [ -z "${QV_TEST_OWN_BUS:-}" ]; then
  QV_TEST_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
launcher=$(realpath "$1")
qv_dev=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES

# The launchers of this script by name: their pids, and every one still running is killed at exit.
declare -A pids
stop_all() {
  local name
  for name in "${!pids[@]}"; do kill -KILL "${pids[$name]}" 2> /dev/null; done
}
trap 'stop_all; rm -rf "$work"' EXIT

# launch NAME DATA [NAME=VALUE...]: the launcher on the folder DATA, with the variables given
# (env's -u NAME leaves one out); output in $work/NAME.out and .err.
launch() {
  local name=$1 data=$2
  shift 2
  env "$@" QUORVAN_DATA_DIR="$data" "$launcher" > "$work/$name.out" 2> "$work/$name.err" &
  pids[$name]=$!
}
# The session bus left out: no address, and a runtime folder without a bus socket in it.
mkdir -p "$work/runtime"
no_bus=(-u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime")

running() { kill -0 "${pids[$1]}" 2> /dev/null; }
ended() { ! running "$1"; }
# ended_with NAME SECONDS: waits for the launcher to end by itself and sets $status.
ended_with() {
  status=
  wait_until "$2" ended "$1" || return 1
  wait "${pids[$1]}"
  status=$?
  unset "pids[$1]"
}
# window_of NAME: prints the id of the launcher's visible window titled Quorvan, if it has one.
window_of() { xdotool search --all --onlyvisible --pid "${pids[$1]}" --name '^Quorvan$' 2> /dev/null | head -n 1; }
# found_window NAME: sets $win to the launcher's window and answers whether it has one.
found_window() {
  win=$(window_of "$1")
  [ -n "$win" ]
}
# await_window NAME: sets $win to the launcher's window once it is there (60 s at most). The id is
# the one the search found: a search made again can come back empty on a busy X server, while
# other programs' windows come and go.
await_window() {
  win=
  wait_until 60 found_window "$1"
}
# refused_in_a_dialog NAME CASE MESSAGE [HEADING [SHOWN]]: the launcher NAME shows a dialog of its
# own (never A's window), its only window, which says HEADING ("Quorvan cannot start" unless given)
# with MESSAGE below it (SHOWN when given: the message with a byte that is not UTF-8 as U+FFFD), as
# they are copied from it, prints MESSAGE, runs until the dialog is closed with Return, then ends
# with status 1.
refused_in_a_dialog() {
  local name=$1 case=$2 message=$3 heading=${4:-Quorvan cannot start} shown=${5:-$3} dialog
  await_window "$name" || fail "$case: no dialog: $(cat "$work/$name.err")"
  dialog=$win
  [ -n "$dialog" ] && [ "$dialog" != "${wa:-}" ] || fail "$case: the dialog is A's window"
  [ "$(visible_windows "${pids[$name]}" | wc -l)" = 1 ] ||
    fail "$case: windows beside the dialog: $(visible_windows "${pids[$name]}" | grep -vx "$dialog")"
  grep -qxF "$message" "$work/$name.err" || fail "$case: stderr $(cat "$work/$name.err")"
  [ -n "$dialog" ] && dialog_says "$dialog" "$heading" "$shown" ||
    fail "$case: the dialog does not say why under its heading"
  running "$name" || fail "$case: ended before its dialog was closed"
  [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Return
  ended_with "$name" 60 || fail "$case: still runs after its dialog was closed"
  [ "$status" = 1 ] || fail "$case: ended with status $status"
}
focused() { [ "$(xdotool getwindowfocus 2> /dev/null)" = "$1" ]; }

# Every entry below the folder with its type, size, and change and modification times.
snapshot() { find "$1" -printf '%P %y %s %T@ %C@\n' | sort; }
# Waits until the folder stays the same for a second (the page's first save and WebKit's own
# files are written shortly after the window opens) and keeps that state as $work/before.
settled_snapshot() {
  local limit=$((SECONDS + 30))
  snapshot "$1" > "$work/before"
  while [ $SECONDS -lt $limit ]; do
    sleep 1
    snapshot "$1" > "$work/now"
    cmp -s "$work/now" "$work/before" && return 0
    mv "$work/now" "$work/before"
  done
  return 1
}
# unchanged WHAT: folder 1 is exactly as it was in $work/before.
unchanged() {
  snapshot "$data1" > "$work/after"
  diff "$work/before" "$work/after" > "$work/changes" ||
    fail "$1 changed folder 1: $(cat "$work/changes")"
}

data1=$work/one
data2=$work/two
ln -s "$data1" "$work/link-to-one"

# 1. A on folder 1 and C on folder 2 both run.
launch A "$data1"
await_window A || fail "A: no window: $(cat "$work/A.err")"
wa=$win
wait_until 60 test -f "$data1/settings.json" || fail "A: the page saved no settings"
launch C "$data2"
await_window C || fail "C on another folder: no window: $(cat "$work/C.err")"
wc=$win
[ -n "$wa" ] && [ "$wa" != "$wc" ] || fail "A and C share a window ($wa, $wc)"
running A || fail "A ended when C started"
settled_snapshot "$data1" || fail "folder 1 did not settle"

# 2. A second start on folder 1 with the bus, by its path and through a link: A's window comes to
# the front (it takes the focus from C's) and the second start ends with status 0, opening nothing.
for how in path link; do
  folder=$data1
  [ "$how" = link ] && folder=$work/link-to-one
  xdotool windowfocus --sync "$wc"
  wait_until 60 focused "$wc" || fail "$how: C's window did not take the focus"
  launch "B-$how" "$folder"
  ended_with "B-$how" 30 || fail "$how: the second start still runs"
  [ "$status" = 0 ] || fail "$how: the second start ended with $status: $(cat "$work/B-$how.err")"
  wait_until 60 focused "$wa" || fail "$how: A's window did not come to the front"
  running A || fail "$how: A ended"
  unchanged "a second start by its $how"
done

# 3. Without a bus, through the link and under an Italian locale: the dialog says why, in Italian,
# and the start ends with status 1 when it is closed.
launch nobus "$work/link-to-one" "${no_bus[@]}" LANG=it_IT.UTF-8
refused_in_a_dialog nobus "no bus" "Quorvan è già in esecuzione con questa cartella dati: $work/link-to-one" \
  "Quorvan non può avviarsi"
running A || fail "no bus: A ended"
unchanged "a start without a bus"

# 4. qv-dev beside A.
QUORVAN_DATA_DIR=$data1 "$qv_dev" invoke get_settings > "$work/qv-dev.out" 2> "$work/qv-dev.err"
status=$?
[ "$status" = 2 ] || fail "qv-dev beside A ended with $status"
grep -qxF "Quorvan is already running with this data folder: $data1" "$work/qv-dev.err" ||
  fail "qv-dev: stderr $(cat "$work/qv-dev.err")"
[ ! -s "$work/qv-dev.out" ] || fail "qv-dev printed $(cat "$work/qv-dev.out")"
unchanged "qv-dev"

# 5. A folder at folder 3's lock file name: the dialog names the file and what to do.
data3=$work/three
mkdir -p "$data3/quorvan.lock"
launch lockdir "$data3"
refused_in_a_dialog lockdir "lock file a folder" \
  "The data folder's lock file is not a regular file: $data3/quorvan.lock. Move it away or remove it, then start Quorvan again."

# 6. Folder 5's content folder links to a disk that is not connected: a start without a bus names
# the folder, its target and why in a dialog, its only window, and ends with status 1 once the
# dialog is closed, having written nothing but the base folders it could make (no launcher log, no
# settings) and never the target.
data5=$work/five
mkdir -p "$data5"
ln -s "$work/usbdisk/quorvan-content" "$data5/content"
launch dangling "$data5" "${no_bus[@]}"
refused_in_a_dialog dangling "content on a disk not connected" \
  "The folder $data5/content cannot be created: it links to $work/usbdisk/quorvan-content, which is missing. The disk it is on may not be connected."
left=$(find "$data5" -mindepth 1 -printf '%P %y\n' | sort | tr '\n' ' ')
[ "$left" = "content l logs d quorvan.lock f " ] || fail "content on a disk not connected: the folder holds $left"
[ -z "$(ls -A "$data5/logs")" ] || fail "content on a disk not connected: logs holds $(ls -A "$data5/logs")"
[ ! -e "$work/usbdisk" ] || fail "content on a disk not connected: the target was made"

# 7. A data folder that cannot be made, started without a bus: folder 6 links to a disk that is
# not connected, and a file stands where folder 7's parent should be. The dialog, each start's
# only window, names the part of the path that stopped it and why, and the start ends with status 1
# once it is closed, having made nothing: the link's target stays missing, the file stays as it was.
data6=$work/six
ln -s "$work/media/usbdisk/quorvan" "$data6"
launch data-link "$data6" "${no_bus[@]}"
refused_in_a_dialog data-link "data folder on a disk not connected" \
  "The folder $data6 cannot be created: it links to $work/media/usbdisk/quorvan, which is missing. The disk it is on may not be connected."
[ ! -e "$work/media" ] || fail "data folder on a disk not connected: the target was made"
touch "$work/in-the-way"
launch data-blocked "$work/in-the-way/seven" "${no_bus[@]}"
refused_in_a_dialog data-blocked "a file above the data folder" \
  "The folder $work/in-the-way cannot be created: something that is not a folder is in its place. Move it away or remove it."
[ -f "$work/in-the-way" ] && [ ! -s "$work/in-the-way" ] || fail "a file above the data folder: the file changed"

# 8. A folder whose name is not UTF-8 (reached through XDG_DATA_HOME, as QUORVAN_DATA_DIR takes
# UTF-8 only), held by qv-dev script: a start without a bus prints the name's bytes as they are and
# shows the message in a dialog, where GTK takes UTF-8 only; neither Pango nor GTK complains (the
# check at the end reads every program's output).
xdg=$work/$'\xff\xfe'
mkdir -p "$xdg"
mkfifo "$work/holder.in"
env -u QUORVAN_DATA_DIR XDG_DATA_HOME="$xdg" "$qv_dev" script < "$work/holder.in" \
  > "$work/holder.out" 2> "$work/holder.err" &
pids[holder]=$!
exec {holder_in}> "$work/holder.in"
echo get_settings >&"$holder_in"
# Once it has answered, qv-dev holds the folder.
wait_until 60 has_line "$work/holder.out" 'answer get_settings' ||
  fail "not UTF-8: qv-dev did not answer: $(cat "$work/holder.err")"
env -u QUORVAN_DATA_DIR "${no_bus[@]}" XDG_DATA_HOME="$xdg" "$launcher" \
  > "$work/not-utf8.out" 2> "$work/not-utf8.err" &
pids[not-utf8]=$!
refused_in_a_dialog not-utf8 "not UTF-8" "Quorvan is already running with this data folder: $xdg/quorvan" \
  "Quorvan cannot start" "Quorvan is already running with this data folder: $work/"$'\xef\xbf\xbd\xef\xbf\xbd'/quorvan
exec {holder_in}>&-
ended_with holder 30 || fail "not UTF-8: qv-dev did not end with its input"
[ "$status" = 0 ] || fail "not UTF-8: qv-dev ended with $status: $(cat "$work/holder.err")"

# 9. A killed: a new start on folder 1, with the bus, opens its window at once.
kill -KILL "${pids[A]}"
wait "${pids[A]}" 2> /dev/null
unset "pids[A]"
launch D "$data1"
await_window D || fail "after A was killed: no window: $(cat "$work/D.err")"
running C || fail "C ended"

# 10. A first start names a new folder with a trailing "/"; a second start names it plainly. Any
# GLib critical would end either launcher with SIGTRAP.
fatal=(G_DEBUG=fatal-criticals)
launch E "$work/four/" "${fatal[@]}"
await_window E || fail "new folder: no window: $(cat "$work/E.err")"
we=$win
xdotool windowfocus --sync "$wc"
wait_until 10 focused "$wc" || fail "new folder: C's window did not take the focus"
launch F "$work/four" "${fatal[@]}"
ended_with F 30 || fail "new folder: the second start still runs"
[ "$status" = 0 ] || fail "new folder: the second start ended with $status: $(cat "$work/F.err")"
[ ! -s "$work/F.err" ] && [ ! -s "$work/F.out" ] ||
  fail "new folder: the second start printed $(cat "$work/F.out" "$work/F.err")"
wait_until 10 focused "$we" || fail "new folder: the first start's window did not come to the front"
running E || fail "new folder: the first start ended"

for name in E D C; do
  kill -TERM "${pids[$name]}"
  ended_with "$name" 30 || fail "$name did not end on SIGTERM"
  [ "$status" = 0 ] || fail "$name ended with $status: $(cat "$work/$name.err")"
done

finish_test "one launcher per data folder checks"
