#!/bin/bash
# The launcher's start: the window opens on the embedded page, the launcher log starts with its
# two lines, the base folders exist, the page loads the settings and the machine facts through
# the real dispatcher and its first autosave writes the settings back, and the page's close
# button ends the process. A FIFO in place of the settings file neither blocks start-up nor
# SIGTERM. A screenshot of the running window is kept as launcher-window.png in SHOTS. (A data
# folder that cannot be made is refused in a dialog: single_instance_test.sh.)
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" launcher_start_test.sh LAUNCHER SHOTS
set -u
launcher=$1
shots=$(realpath -m "$2")
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test
mkdir -p "$shots"

# 1. The first start on an empty data folder, ended by the page's close button.
data=$work/q
start_launcher first "$data" "$launcher"
wait_for_window || fail "no window: $(cat "$work/first.err")"
# The page saves on its own 350 ms after it has loaded.
wait_until 60 test -f "$data/settings.json" || fail "the page saved no settings"
settled_shot "$shots/launcher-window.png"
click_close_button
wait_for_exit 60 || fail "the close button did not end the launcher"
stop_app
cat "$work/first.err"
[ "$app_status" = 0 ] || fail "the launcher ended with status $app_status"
log=$data/logs/launcher.log
sed -n 1p "$log" | grep -qE '^\[[0-9]+\] Quorvan launcher avviato$' || fail "first log line: $(sed -n 1p "$log")"
sed -n 2p "$log" | grep -qF "] data=\"$data\" compat=" || fail "second log line: $(sed -n 2p "$log")"
for folder in "" logs content/base content/updates compat; do
  [ -d "$data/$folder" ] || fail "no folder $data/$folder"
done
grep -q '"version": 1' "$data/settings.json" && grep -q '"preset": "bilanciato"' "$data/settings.json" ||
  fail "settings.json: $(head -c 300 "$data/settings.json" 2>&1)"
colours=$(colours_in "$shots/launcher-window.png")
[ "$colours" -gt 20 ] || fail "the screenshot shows no page ($colours colours)"

# 2. A FIFO in place of settings.json: start-up reads the defaults without waiting for a writer,
# the page shows, and SIGTERM ends the launcher the normal way.
fifo_data=$work/fifo-q
mkdir -p "$fifo_data"
mkfifo "$fifo_data/settings.json"
start_launcher fifo "$fifo_data" "$launcher"
wait_for_window || fail "FIFO settings: no window: $(cat "$work/fifo.err")"
# The page has loaded once its first autosave has put the settings in the FIFO's place.
wait_until 60 test -f "$fifo_data/settings.json" || fail "FIFO settings: the page saved no settings"
settled_shot "$work/fifo-window.png"
stop_app
[ "$app_status" = 0 ] || fail "FIFO settings: status $app_status: $(cat "$work/fifo.err")"
# Start-up leaves the FIFO in place (it is not set aside as unreadable); the page's first autosave
# may then replace it with the saved settings.
[ ! -e "$fifo_data/settings.json.bad" ] || fail "FIFO settings: the FIFO was set aside"
[ -p "$fifo_data/settings.json" ] || grep -q '"version": 1' "$fifo_data/settings.json" ||
  fail "FIFO settings: neither the FIFO nor the saved settings"
colours=$(colours_in "$work/fifo-window.png")
[ "$colours" -gt 20 ] || fail "FIFO settings: the screenshot shows no page ($colours colours)"

finish_test "launcher start checks"
