#!/bin/bash
# The window outlives its page's web process. The launcher's WebKitWebProcess (its child) is
# killed with SIGKILL:
# 1. at rest: the launcher log says why, the same window loads the page again and the new page
#    talks to the backend (its first autosave writes the settings file back), and its close button
#    ends the launcher with status 0;
# 2. during a race of the stand-in Emulator engine: the engine runs on, and the page that comes
#    back shows the race with "Quit the game" focused, so Return alone stops the engine; Play is
#    then back, and Return starts the engine again;
# 3. four times in a row: three reloads, then a dialog that says so under its heading and names
#    the launcher log; Return on it ends the launcher with status 0, as closing the window does;
# 4. while the setup wizard's "Choose folder" chooser of the game step, opened by the keyboard, is
#    open: the chooser goes with the page, and the new page's close button ends the launcher with
#    status 0;
# 5. in the shell's test program, while the page waits for an answer and its alert is open: the
#    alert's box goes, and the held answer, given once the next page has asked for another under
#    the same request number, never reaches that page, which gets its own;
# 6. in the shell's test program, while a file chooser of the page is open: the chooser goes with
#    the page, nothing it answers reaches the new page, and the new page's close button ends the
#    program with status 0;
# 7. there again, four times in a row, each time with a file chooser open: the fourth end shows the
#    dialog alone, with the shell's own heading and text, and Return on it ends the program with
#    status 0 after its exit callback.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" web_process_test.sh LAUNCHER QV_STANDIN WINDOW_TEST_APP
set -u
launcher=$1
standin=$2
test_app=$3
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

launcher_with_engine "$launcher" "$standin"
cat > "$engine.script" << 'SCRIPT'
out QV> {"t":"hello","engine":"quorvan-compat"}
out hello sent
on-term exit 0
sleep 3600000
SCRIPT

settings_saved() { has_line "$data/settings.json" '"audio"'; }
lines_in() { [ -f "$1" ] && [ "$(grep -c "$2" "$1")" -ge "$3" ]; }

# Starts the launcher on the prepared folder $data and waits until its page has loaded (its first
# autosave has written the settings whole: a prepared folder's own file has no audio section).
open_window() {
  local name=$1
  start_launcher "$name" "$data" "$app/quorvan-launcher"
  wait_for_window || fail "$name: no window: $(cat "$work/$name.err")"
  wait_until 60 settings_saved || fail "$name: the page saved no settings"
  xdotool windowfocus --sync "$wid"
}

# page_lost_ends CASE HEADING TEXT OUTPUT: the dialog $dialog that gives the page up says HEADING
# over TEXT, and Return on it ends the program with status 0 (OUTPUT, its output, tells otherwise).
page_lost_ends() {
  [ -n "$dialog" ] && dialog_says "$dialog" "$2" "$3" ||
    fail "$1: the dialog does not say that the page stopped working"
  [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Return
  wait_for_exit 60 || fail "$1: Return on the dialog did not end the program"
  stop_app
  [ "$app_status" = 0 ] || fail "$1: the program ended with status $app_status: $(tail -n 5 "$4")"
}

# reloaded CASE N: after the Nth end of the web process the launcher log says so, and a new web
# process serves a page that talks to the backend: the settings file, removed before the kill,
# is written again by the new page's first autosave.
reloaded() {
  wait_until 60 lines_in "$data/logs/launcher.log" 'page: the web process crashed; loading the page again' "$2" ||
    fail "$1: the launcher log has no line for end $2: $(grep 'page:' "$data/logs/launcher.log")"
  wait_until 60 settings_saved || fail "$1: no new page talked to the backend after end $2"
  has_web_process || fail "$1: no web process after end $2"
}

# Closes the launcher with the page's own close button; it must end with status 0.
close_window() {
  click_close_button
  wait_for_exit 60 || fail "$1: the close button did not end the launcher"
  stop_app
  [ "$app_status" = 0 ] || fail "$1: the launcher ended with status $app_status: $(cat "$work/$1.err")"
}

settings='{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato", "ui": { "language": "en" } }'

# 1. At rest.
data=$work/rest
prepared_data "$data" "$settings"
open_window rest
rm "$data/settings.json"
kill_page rest
reloaded rest 1
settled_shot "$work/rest-after.png" || fail "rest: the new page did not settle"
close_window rest

# 2. During a race.
data=$work/race
prepared_data "$data" "$settings"
open_window race
settled_shot "$work/home.png"
# The start button has the focus once the page has settled.
xdotool key Return
wait_until 60 has_line "$data/logs/engine.log" 'hello sent' || fail "race: the engine did not start"
engine_pid=$(grep -o '"pid":[0-9]*' "$engine.record" 2> /dev/null | head -n 1 | cut -d: -f2)
settled_shot "$work/racing.png" "$work/home.png" || fail "race: the page did not show the race"
rm "$data/settings.json"
kill_page race
reloaded race 1
# The new page asks whether an engine runs before its first save, and shows the race: a still
# window that is not the one of Play.
settled_shot "$work/racing-again.png" "$work/home.png" || fail "race: the new page did not show the race"
[ -n "$engine_pid" ] && kill -0 "$engine_pid" 2> /dev/null || fail "race: the engine did not outlive the page"
has_line "$data/logs/launcher.log" 'engine exited' && fail "race: the engine ended with the page"
# Return alone presses "Quit the game".
xdotool key Return
wait_until 60 has_line "$data/logs/launcher.log" 'engine exited' || fail "race: Return did not stop the engine"
grep -q 'engine exited: .*(stopped)' "$data/logs/launcher.log" ||
  fail "race: the engine was not stopped: $(grep 'engine exited' "$data/logs/launcher.log")"
[ -n "$engine_pid" ] && wait_until 60 gone "$engine_pid" || fail "race: the engine still runs"
# Play is back with the focus: Return starts the engine again, and Return then stops it.
settled_shot "$work/after.png" "$work/racing-again.png" || fail "race: the page did not settle after the race"
xdotool key Return
wait_until 60 lines_in "$engine.record" '"pid"' 2 || fail "race: Play was not back after the race"
# Each run starts a new engine.log, emptied before the engine starts.
wait_until 60 has_line "$data/logs/engine.log" 'hello sent' || fail "race: the second engine did not start"
settled_shot "$work/racing-second.png" "$work/after.png" || fail "race: the page did not show the second race"
xdotool key Return
wait_until 60 lines_in "$data/logs/launcher.log" 'engine exited: .*(stopped)' 2 ||
  fail "race: Return did not stop the second engine"
close_window race
[ "$(wc -l < "$engine.record")" = 2 ] || fail "race: the engine was started $(wc -l < "$engine.record") times"

# 3. Four ends in a row: three reloads, then the dialog. Each reload is awaited (a page loads in
# a few seconds), so the four ends fall within the minute that the window counts them in.
data=$work/often
prepared_data "$data" "$settings"
open_window often
for end in 1 2 3; do
  rm "$data/settings.json"
  kill_page often
  reloaded often "$end"
done
kill_page often
wait_until 60 has_line "$data/logs/launcher.log" 'page: the web process crashed; it ended too often, the page is given up' ||
  fail "often: the launcher log does not say that the page was given up: $(grep 'page:' "$data/logs/launcher.log")"
wait_for_dialog Quorvan || fail "often: no dialog after the fourth end"
app_running || fail "often: the launcher ended before its dialog was closed"
page_lost_ends often "Quorvan's page stopped working" \
  "Quorvan's page stopped working several times within a minute, so Quorvan closes with this message. Its log is at $data/logs/launcher.log" \
  "$work/often.err"
[ "$(grep -c 'loading the page again' "$data/logs/launcher.log")" = 3 ] ||
  fail "often: the page was not loaded again exactly three times: $(grep 'page:' "$data/logs/launcher.log")"
cat "$data/logs/launcher.log"

# 4. The wizard's file chooser. It is modal to the window: left open, it would keep the close
# button's click away from the new page.
# The launcher's visible windows other than its main one: the chooser, while it is open.
other_windows() { visible_windows "$app_pid" | grep -cvx "$wid"; }
has_other_window() { [ "$(other_windows)" -gt 0 ]; }
data=$work/wizard
prepared_data "$data" '{ "version": 1, "setupDone": false, "engine": "compat", "ui": { "language": "en" } }'
open_window wizard
settled_shot "$work/welcome.png" || fail "wizard: the wizard did not settle"
screen=$work/welcome.png
# The wizard opens with the language choice focused, and Down reaches the main button; the game
# step opens with "Choose folder" focused, so Return opens its chooser.
press_keys wizard game Down Return
[ "$(other_windows)" = 0 ] || fail "wizard: the launcher shows another window before the chooser"
xdotool key Return
wait_until 60 has_other_window || fail "wizard: \"Choose folder\" opened no chooser"
rm "$data/settings.json"
kill_page wizard
reloaded wizard 1
[ "$(other_windows)" = 0 ] || fail "wizard: the gone page's chooser is still open"
settled_shot "$work/wizard-after.png" || fail "wizard: the new page did not settle"
close_window wizard

# 5. What the gone page waited for.
record=$work/reload.txt
start_app reload env WINDOW_TEST_MODE=reload "$test_app" "$record"
wait_for_window || fail "reload: no window: $(cat "$work/reload.err")"
wait_until 60 has_line "$record" hold || fail "reload: the page held no request"
wait_for_dialog Quorvan || fail "reload: the alert did not open"
kill_page reload
wait_until 60 has_line "$record" '"name":"released"' || fail "reload: the next page reported nothing"
grep -qxF 'report {"name":"released","ok":true,"detail":"\"released\""}' "$record" ||
  fail "reload: the next page got another answer: $(grep '"released"' "$record")"
grep -q '"name":"held"' "$record" && fail "reload: the gone page's answer reached a page"
find_dialog Quorvan && fail "reload: the gone page's alert is still open"
grep -qx 'page ended: crashed, loaded again' "$record" || fail "reload: $(grep 'page ended' "$record")"
stop_app
[ "$app_status" = 0 ] || fail "reload: SIGTERM: status $app_status"
[ "$(grep -cx exit "$record")" = 1 ] || fail "reload: the exit callback ran $(grep -cx exit "$record") times"

# 6. A file chooser of the gone page. It is modal to the window: left open, it would keep every
# press away from the new page.
choosers() { xdotool search --onlyvisible --name '^Pick a file$' 2> /dev/null | wc -l; }
ends_at_least() { [ "$(grep -c '^page ended: ' "$record")" -ge "$1" ]; }
targets_at_least() { [ "$(grep -c '"name":"idle"' "$record")" -ge "$1" ]; }
start_idle chooser
press pick
wait_for_dialog 'Pick a file' || fail "chooser: the file chooser did not open"
kill_page chooser
wait_until 60 targets_at_least 2 || fail "chooser: the new page did not show its targets"
[ "$(choosers)" = 0 ] || fail "chooser: the gone page's chooser is still open"
press close
wait_for_exit 60 || fail "chooser: the new page's close button did not end the program"
stop_app
[ "$app_status" = 0 ] || fail "chooser: status $app_status: $(tail -n 5 "$work/chooser.out")"
grep -qx 'page ended: crashed, loaded again' "$record" || fail "chooser: $(grep 'page ended' "$record")"
grep -q '"name":"pick"' "$record" && fail "chooser: the gone page's pick reached a page: $(grep '"name":"pick"' "$record")"
[ "$(grep -cx exit "$record")" = 1 ] || fail "chooser: the exit callback ran $(grep -cx exit "$record") times"

# 7. Four ends in a row, each with a chooser open; each reload is awaited, as in case 3.
start_idle choosers
for end in 1 2 3 4; do
  press pick
  wait_for_dialog 'Pick a file' || fail "choosers: no file chooser before end $end"
  kill_page choosers
  wait_until 60 ends_at_least "$end" || fail "choosers: the program saw no end $end"
  [ "$end" = 4 ] || wait_until 60 targets_at_least $((end + 1)) ||
    fail "choosers: no new page after end $end"
done
grep -qx 'page ended: crashed, given up' "$record" || fail "choosers: $(grep 'page ended' "$record")"
wait_for_dialog Quorvan || fail "choosers: no dialog after the fourth end"
[ "$(choosers)" = 0 ] || fail "choosers: a chooser is open beside the dialog"
page_lost_ends choosers "The page stopped working" \
  "The page stopped working several times in a minute, so the window closes." "$work/choosers.out"
[ "$(grep -cx exit "$record")" = 1 ] || fail "choosers: the exit callback ran $(grep -cx exit "$record") times"
grep -q '"name":"pick"' "$record" && fail "choosers: a gone page's pick reached a page: $(grep '"name":"pick"' "$record")"

finish_test "web process checks"
