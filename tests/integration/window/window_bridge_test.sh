#!/bin/bash
# Drives the real window with the shell's test program (fake backend, test page): the page's
# checks of the bridge, the window's size and title, the file chooser's starting folder, the exit
# callback on close and on SIGTERM, also with a script dialog or a file chooser open, and a failing
# setup hook, told in a dialog. The runs driven by the pointer have no session bus, as on a machine
# without a desktop: the file chooser (one at a time, modal to the window) then keeps its state in
# memory, without a complaint of dconf. The test program writes what it sees (the page's reports,
# opened addresses, run events) to a record file, one line each.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" window_bridge_test.sh WINDOW_TEST_APP
set -u
test_app=$1
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

# 1. The page's own checks, then the page closes the window.
record=$work/checks.txt
start_app checks "$test_app" "$record"
wait_for_exit 90 || fail "the page's checks did not end"
stop_app
cat "$work/checks.out"
[ "$app_status" = 0 ] || fail "the test app ended with status $app_status"
for name in round_trip error_plain_text answer_from_worker_thread events_in_order \
  csp_blocks_inline_script served_files open_url_rules scripted_windows_refused \
  navigation_away_refused drag_needs_a_press answer_before_events "done"; do
  grep -q "^report {\"name\":\"$name\",\"ok\":true" "$record" || fail "check $name: $(grep "\"$name\"" "$record")"
done
[ "$(grep -c '"ok":false' "$record")" = 0 ] || fail "failed checks: $(grep '"ok":false' "$record")"
[ "$(head -n 2 "$record" | tr '\n' ' ')" = "setup ready " ] || fail "setup did not come first: $(head -n 2 "$record")"
[ "$(grep -cx exit "$record")" = 1 ] || fail "the exit callback ran $(grep -cx exit "$record") times"
[ "$(tail -n 1 "$record")" = exit ] || fail "the exit callback was not last"
[ "$(grep '^open ' "$record")" = "open https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt" ] ||
  fail "opened: $(grep '^open ' "$record")"

# 2. The window itself, real clicks on links, dialogs and the drag region, then SIGTERM ends
# the loop the normal way.
touch "$work/prod.keys"
start_idle idle WINDOW_TEST_PICK="$work/prod.keys"
xwininfo -id "$wid" > "$work/xwininfo.txt"
xprop -id "$wid" WM_NORMAL_HINTS _MOTIF_WM_HINTS > "$work/xprop.txt"
press new_window
seen 'open https://example.org/new-window'
press ftp_new_window
xdotool keydown ctrl
press ctrl_mailto
xdotool keyup ctrl
# Addresses are opened in order: once the mailto one is, the ftp one was refused.
seen 'open mailto:someone@example.org'
press plain_away

# answer_dialog BUTTON KEY TEXT: presses BUTTON, answers the dialog it opens with KEY and waits
# for the page's report TEXT.
answer_dialog() {
  press "$1"
  wait_for_dialog Quorvan || fail "$1: no dialog"
  xdotool windowfocus --sync "$dialog" key "$2"
  seen "$3" || fail "$1: no report $3"
}
answer_dialog confirm Escape 'report {"name":"confirm","ok":true,"detail":"false"}'
answer_dialog confirm Return 'report {"name":"confirm","ok":true,"detail":"true"}'
answer_dialog alert Return 'report {"name":"alert","ok":true,"detail":"closed"}'
press finish
seen '"name":"finish"'

# pick KEY N: presses pick, answers the file dialog with KEY and waits for the page's Nth report.
picks_at_least() { [ "$(grep -c '"name":"pick"' "$record")" -ge "$1" ]; }
pick() {
  press pick
  wait_for_dialog 'Pick a file' || fail "no file dialog"
  xdotool windowfocus --sync "$dialog" key "$1"
  wait_until 60 picks_at_least "$2" || fail "no pick report after $1"
}
pick Escape 1
pick Return 2

# One chooser at a time, modal to the window. Of two requests sent before the chooser showed, the
# second is answered null at once and the chooser stays for the first, which it answers as usual.
# A press on the page while the chooser is open reaches nothing: once the chooser has answered and
# a later press has been reported, no other chooser is open and the page made no other pick.
choosers() { xdotool search --onlyvisible --name '^Pick a file$' 2> /dev/null | wc -l; }
press pick_twice
wait_for_dialog 'Pick a file' || fail "two requests: no file dialog"
seen 'report {"name":"pick_second","ok":true,"detail":"null"}' ||
  fail "two requests: the second got no answer: $(grep '"pick_' "$record")"
[ "$(choosers)" = 1 ] || fail "two requests: $(choosers) choosers open"
! grep -q '"name":"pick_first"' "$record" || fail "two requests: the first was answered while its chooser was open"
xprop -id "$dialog" WM_TRANSIENT_FOR _NET_WM_STATE > "$work/chooser-xprop.txt"
grep -qx "WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$wid")" "$work/chooser-xprop.txt" &&
  grep -q '_NET_WM_STATE_MODAL' "$work/chooser-xprop.txt" ||
  fail "the chooser is not modal to the window: $(cat "$work/chooser-xprop.txt")"
# The chooser stands over the middle of the window: the press goes to the button's left end.
press pick 10
xdotool windowfocus --sync "$dialog" key Return
seen "report {\"name\":\"pick_first\",\"ok\":true,\"detail\":\"\\\"$work/prod.keys\\\"\"}" ||
  fail "two requests: the first was not answered with the file: $(grep '"pick_' "$record")"
finishes_at_least() { [ "$(grep -c '"name":"finish"' "$record")" -ge "$1" ]; }
press finish
wait_until 60 finishes_at_least 2 || fail "no second finish report"
[ "$(choosers)" = 0 ] || fail "a press on the page while the chooser was open opened another"
picks_at_least 3 && fail "a press on the page while the chooser was open made a pick: $(grep '"name":"pick"' "$record")"

# The drag: a press on the drag region, then the pointer moves once the page has seen the press
# (the window follows it from then on) and is let go once the window has moved.
point_at drag
xdotool mousedown 1
seen '"name":"drag_pressed"' || fail "drag: the page saw no press"
xdotool mousemove_relative --sync 100 50
dragged() {
  xwininfo -id "$wid" > "$work/xwininfo-dragged.txt"
  grep -q 'Absolute upper-left X:  260' "$work/xwininfo-dragged.txt"
}
wait_until 60 dragged
xdotool mouseup 1
import -window root "$work/idle.png"
stop_app
cat "$work/idle.out"
[ "$app_status" = 0 ] || fail "SIGTERM: status $app_status"
[ "$(grep -cx exit "$record")" = 1 ] || fail "SIGTERM: the exit callback ran $(grep -cx exit "$record") times"
grep -q 'Width: 1280' "$work/xwininfo.txt" && grep -q 'Height: 800' "$work/xwininfo.txt" ||
  fail "window size: $(grep -E 'Width|Height' "$work/xwininfo.txt")"
grep -q 'Absolute upper-left X:  160' "$work/xwininfo.txt" && grep -q 'Absolute upper-left Y:  100' "$work/xwininfo.txt" ||
  fail "window not centred: $(grep -E 'upper-left' "$work/xwininfo.txt")"
grep -q 'minimum size: 1024 by 640' "$work/xprop.txt" || fail "minimum size: $(cat "$work/xprop.txt")"
grep -q '_MOTIF_WM_HINTS.*0x2, 0x0, 0x0' "$work/xprop.txt" || fail "decorations: $(cat "$work/xprop.txt")"
expected_opens="open https://example.org/new-window
open mailto:someone@example.org"
[ "$(grep '^open ' "$record")" = "$expected_opens" ] || fail "links opened: $(grep '^open ' "$record")"
grep -q '^report {"name":"confirm","ok":true,"detail":"false"}' "$record" || fail "confirm cancelled: $(grep confirm "$record")"
grep -q '^report {"name":"confirm","ok":true,"detail":"true"}' "$record" || fail "confirm accepted: $(grep confirm "$record")"
grep -q '^report {"name":"alert","ok":true' "$record" || fail "alert: $(grep alert "$record")"
grep -q '^report {"name":"finish","ok":true,"detail":"quorvan://localhost/index.html"}' "$record" ||
  fail "the page did not stay: $(grep finish "$record")"
grep -q '^report {"name":"pick","ok":true,"detail":"null"}' "$record" || fail "pick cancelled: $(grep pick "$record")"
grep -qF "report {\"name\":\"pick\",\"ok\":true,\"detail\":\"\\\"$work/prod.keys\\\"\"}" "$record" ||
  fail "pick accepted: $(grep pick "$record")"
grep -q 'Absolute upper-left X:  260' "$work/xwininfo-dragged.txt" ||
  fail "drag: $(grep -E 'upper-left' "$work/xwininfo-dragged.txt")"

# 3. A chooser given no folder to start in opens in the home folder, not on GTK's "Recent" view: a
# name typed there is a file of the home folder.
touch "$HOME/home.keys"
start_idle no-folder
press pick
wait_for_dialog 'Pick a file' || fail "no folder: no file dialog"
xdotool windowfocus --sync "$dialog" key ctrl+l
xdotool windowfocus --sync "$dialog" type home.keys
xdotool windowfocus --sync "$dialog" key Return
seen "report {\"name\":\"pick\",\"ok\":true,\"detail\":\"\\\"$HOME/home.keys\\\"\"}" ||
  fail "no folder: the chooser did not open in the home folder: $(grep '"name":"pick"' "$record")"
stop_app

# 4. SIGTERM while the page's confirm() or alert() (which is answered) or a file chooser is open:
# the loop ends the normal way and the exit callback runs exactly once.
for name in confirm alert pick; do
  start_idle "dialog-$name"
  press "$name"
  title=Quorvan
  [ "$name" = pick ] && title='Pick a file'
  wait_for_dialog "$title" || fail "$name: the dialog did not open"
  stop_app
  [ "$app_status" = 0 ] ||
    fail "$name: SIGTERM with the dialog open: status $app_status: $(tail -n 5 "$work/dialog-$name.out")"
  [ "$(grep -cx exit "$record")" = 1 ] || fail "$name: the exit callback ran $(grep -cx exit "$record") times"
done

# 5. A setup error: the window goes and the error's text shows in a dialog, below the shell's own
# heading, then the program's only window, and on standard error; the process ends with status 1 once the dialog is closed, without
# the exit callback.
record=$work/setup.txt
setup_error='The folder /nowhere/q/logs cannot be created: Permission denied (os error 13)'
start_app setup env WINDOW_TEST_SETUP_ERROR="$setup_error" "$test_app" "$record"
wid=
wait_for_dialog Quorvan || fail "setup error: no dialog: $(cat "$work/setup.err")"
[ "$(visible_windows "$app_pid" | wc -l)" = 1 ] ||
  fail "setup error: windows beside the dialog: $(visible_windows "$app_pid" | grep -vx "$dialog")"
[ -n "$dialog" ] && dialog_says "$dialog" "Quorvan cannot start" "$setup_error" ||
  fail "setup error: the dialog does not say why under its heading"
app_running || fail "setup error: ended before its dialog was closed"
xdotool windowfocus --sync "$dialog" key Return
wait_for_exit 60 || fail "setup error: still runs after its dialog was closed"
stop_app
[ "$app_status" = 1 ] || fail "setup error: status $app_status"
[ "$(cat "$work/setup.err")" = "$setup_error" ] || fail "setup error text: $(cat "$work/setup.err")"
[ "$(cat "$record")" = setup ] || fail "after a setup error: $(cat "$record")"

# 6. No display: the shell cannot be built.
DISPLAY='' WAYLAND_DISPLAY='' timeout 30 "$test_app" "$work/nodisplay.txt" > /dev/null 2> "$work/nodisplay.err"
status=$?
[ $status = 1 ] || fail "no display: status $status"
grep -q '^error while building Quorvan: ' "$work/nodisplay.err" || fail "no display: $(cat "$work/nodisplay.err")"

finish_test "window checks"
