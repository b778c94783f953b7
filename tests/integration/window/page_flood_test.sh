#!/bin/bash
# The real window under a flood of engine output. The stand-in Emulator engine says hello, then
# writes 20,000 lines at once (every fifth a figures event) and waits. Driven by the keyboard
# only: the Play button has the focus when the page opens and Enter presses it; while the game
# runs, Down reaches the section tower and Right the "Quit the game" button. Checks that
#   - the page's web process is idle again within 3 s of the end of the burst;
#   - "Quit the game", pressed then, stops the engine within 1.5 s of the key press.
# Prints the figures it measured, among them the share of one core that the launcher and its web
# processes use at rest on the Play page before the game starts (no controller connected). That
# one is not checked here: what remains of it is WebKit's and GLib's own housekeeping threads,
# whose share on a busy shared machine varies too much for a bound; the page itself asking for no
# display frames at rest is checked by the page's browser tests.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" page_flood_test.sh LAUNCHER QV_STANDIN [LINES]
set -u
launcher=$1
standin=$2
lines=${3:-20000}
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"
begin_test

launcher_with_engine "$launcher" "$standin"
cat > "$engine.script" <<SCRIPT
on-term exit 0
out QV> {"t":"hello","engine":"quorvan-compat"}
sleep 1500
flood $lines
touch flood-done
sleep 60000
SCRIPT

data=$work/data
prepared_data "$data" \
  '{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato", "ui": { "language": "en" } }'

start_launcher flood "$data" "$app/quorvan-launcher"
wait_for_window || fail "no window: $(cat "$work/flood.err")"
# The page has loaded once its first autosave has written the settings back.
wait_until 60 has_line "$data/settings.json" '"audio"' || fail "the page saved no settings"
xdotool windowfocus --sync "$wid"
# At rest: the Play page, the game not started and no controller connected.
python3 "$here/rest_cpu.py" "$app_pid" > "$work/rest"
# The Play button takes the focus when the page opens: Enter presses it.
xdotool key Return
wait_until 60 test -f "$engine.record"
web=
for child in $(pgrep -P "$app_pid"); do
  case $(cat "/proc/$child/comm") in WebKitWebProces*) web=$child ;; esac
done
engine_pid=$(grep -o '"pid":[0-9]*' "$engine.record" 2> /dev/null | head -n 1 | cut -d: -f2)
if [ -n "$web" ] && [ -n "$engine_pid" ]; then
  python3 "$here/flood_figures.py" "$web" "$engine_pid" "$app/engine/compat/flood-done" > "$work/figures"
fi
import -window root "$work/after.png"
stop_app

figure() { cat "$work/figures" "$work/rest" 2> /dev/null | awk -v k="$1" '$1 == k { print $2 }'; }
cat "$work/rest" "$work/figures" 2> /dev/null
[ -f "$engine.record" ] || fail "Enter on the Play button did not start the engine: $(cat "$work/flood.err")"
[ -f "$app/engine/compat/flood-done" ] || fail "the engine did not write its lines"
logged=$(grep -c '^line ' "$data/logs/engine.log" 2> /dev/null)
[ "${logged:-0}" -eq $((lines * 4 / 5)) ] || fail "engine.log holds ${logged:-0} of the $((lines * 4 / 5)) plain lines"
idle=$(figure idle_after)
awk -v t="${idle:-never}" 'BEGIN { exit !(t != "never" && t <= 3) }' ||
  fail "the web process was not idle within 3 s of the burst's end (${idle:-no figure})"
quit=$(figure quit_after)
awk -v t="${quit:-never}" 'BEGIN { exit !(t != "never" && t <= 1.5) }' ||
  fail "Quit the game did not stop the engine within 1.5 s of the key press (${quit:-no figure})"
grep -q 'engine exited: .*(stopped)' "$data/logs/launcher.log" || fail "the launcher log has no stopped engine"

finish_test "page flood checks"
