#!/bin/bash
# The real window under a flood of engine output. The stand-in Emulator engine says hello, then
# writes 20,000 lines at once (every fifth a figures event) and waits. Driven by the keyboard
# only: the Play button has the focus when the page opens and Enter presses it; while the game
# runs, Down reaches the section tower and Right the "Quit the game" button. Checks that every
# plain line reaches engine.log and that "Quit the game", pressed once the page has taken the
# flood, stops the engine. Each key is pressed once the window shows what the one before it did,
# so a machine of any speed presses the same buttons. How fast the page takes the flood and
# quits, and what it uses at rest, are measured by bench/window_flood.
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

# All the plain lines are in engine.log: the launcher has read the whole flood.
all_logged() { [ "$(grep -c '^line ' "$data/logs/engine.log" 2> /dev/null)" -eq $((lines * 4 / 5)) ]; }
engine_gone() { [ -n "$engine_pid" ] && ! kill -0 "$engine_pid" 2> /dev/null; }

start_launcher flood "$data" "$app/quorvan-launcher"
wait_for_window || fail "no window: $(cat "$work/flood.err")"
# The page has loaded once its first autosave has written the settings back.
wait_until 60 has_line "$data/settings.json" '"audio"' || fail "the page saved no settings"
xdotool windowfocus --sync "$wid"
settled_shot "$work/home.png"
# The Play button takes the focus when the page opens: Enter presses it.
xdotool key Return
wait_until 60 test -f "$engine.record" || fail "Enter on the Play button did not start the engine: $(cat "$work/flood.err")"
engine_pid=$(grep -o '"pid":[0-9]*' "$engine.record" 2> /dev/null | head -n 1 | cut -d: -f2)
wait_until 120 test -f "$app/engine/compat/flood-done" || fail "the engine did not write its lines"
wait_until 120 all_logged ||
  fail "engine.log holds $(grep -c '^line ' "$data/logs/engine.log" 2> /dev/null) of the $((lines * 4 / 5)) plain lines"
# The page has taken the flood once the window has stopped changing (it shows the race and its
# last figures); the race's start put the focus on "Quit the game", so Return presses it.
settled_shot "$work/racing.png" "$work/home.png" || fail "the window did not settle after the flood"
xdotool key Return
wait_until 60 engine_gone || fail "Quit the game did not stop the engine"
wait_until 60 has_line "$data/logs/launcher.log" 'engine exited' || fail "the launcher did not see the engine end"
stop_app

grep -q 'engine exited: .*(stopped)' "$data/logs/launcher.log" ||
  fail "the launcher log has no stopped engine: $(grep 'engine exited' "$data/logs/launcher.log")"

finish_test "page flood checks"
