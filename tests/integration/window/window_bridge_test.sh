#!/bin/bash
# Drives the real window under Xvfb with the shell's test program (fake backend, test page):
# the page's checks of the bridge, the window's size and title, the exit callback on close and
# on SIGTERM, also with a script dialog open, and a failing setup hook.
set -u
app=$1
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

# Waits up to $2 seconds for the line $3 in file $1.
wait_for_line() {
  for _ in $(seq 1 $(($2 * 10))); do
    grep -qx -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

run_in_display() {
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "$1"
}

# 1. The page's own checks, then the page closes the window.
record=$work/checks.txt
run_in_display "timeout 90 '$app' '$record' > '$work/checks.out' 2>&1; echo \$? > '$work/checks.status'"
cat "$work/checks.out"
[ "$(cat "$work/checks.status")" = 0 ] || fail "the test app ended with status $(cat "$work/checks.status")"
for name in round_trip error_plain_text answer_from_worker_thread events_in_order \
    csp_blocks_inline_script served_files open_url_rules scripted_windows_refused \
    navigation_away_refused drag_needs_a_press answer_before_events done; do
  grep -q "^report {\"name\":\"$name\",\"ok\":true" "$record" || fail "check $name: $(grep "\"$name\"" "$record")"
done
[ "$(grep -c '"ok":false' "$record")" = 0 ] || fail "failed checks: $(grep '"ok":false' "$record")"
[ "$(head -n 2 "$record" | tr '\n' ' ')" = "setup ready " ] || fail "setup did not come first: $(head -n 2 "$record")"
[ "$(grep -cx exit "$record")" = 1 ] || fail "the exit callback ran $(grep -cx exit "$record") times"
[ "$(tail -n 1 "$record")" = exit ] || fail "the exit callback was not last"
[ "$(grep '^open ' "$record")" = "open https://github.com/NVIDIA/DLSS/blob/main/LICENSE.txt" ] ||
  fail "opened: $(grep '^open ' "$record")"

touch "$work/prod.keys"
# 2. The window itself, real clicks on links, dialogs and the drag region, then SIGTERM ends
# the loop the normal way.
record=$work/idle.txt
run_in_display "
  WINDOW_TEST_MODE=idle WINDOW_TEST_PICK='$work/prod.keys' '$app' '$record' > '$work/idle.out' 2>&1 &
  pid=\$!
  for _ in \$(seq 1 300); do grep -q '\"name\":\"idle\"' '$record' 2>/dev/null && break; sleep 0.1; done
  wid=\$(xdotool search --onlyvisible --name '^Quorvan\$' | head -n 1)
  xwininfo -id \"\$wid\" > '$work/xwininfo.txt'
  xprop -id \"\$wid\" WM_NORMAL_HINTS _MOTIF_WM_HINTS > '$work/xprop.txt'
  click() { xdotool mousemove --window \"\$wid\" 150 \$1 click 1; }
  # Waits until the record holds the line \$1: the page has handled the click (and the ones before).
  seen() { for _ in \$(seq 1 100); do grep -qF -- \"\$1\" '$record' && return 0; sleep 0.1; done; return 1; }
  click 120
  seen 'open https://example.org/new-window'
  click 180
  xdotool mousemove --window \"\$wid\" 150 240 keydown ctrl click 1 keyup ctrl
  seen 'open mailto:someone@example.org'
  click 300
  answer_dialog() {
    click \$1
    for _ in \$(seq 1 50); do
      did=\$(xdotool search --onlyvisible --name '^Quorvan\$' | grep -vx \"\$wid\" | head -n 1)
      [ -n \"\$did\" ] && break
      sleep 0.1
    done
    echo \"dialog \$did\" >> '$work/dialogs.txt'
    xdotool windowfocus --sync \"\$did\" key \$2
    seen \"\$3\"
  }
  answer_dialog 360 Escape 'report {\"name\":\"confirm\",\"ok\":true,\"detail\":\"false\"}'
  answer_dialog 360 Return 'report {\"name\":\"confirm\",\"ok\":true,\"detail\":\"true\"}'
  answer_dialog 420 Return 'report {\"name\":\"alert\",\"ok\":true,\"detail\":\"closed\"}'
  click 480
  seen 'report {\"name\":\"finish\",\"ok\":true,\"detail\":\"quorvan://localhost/index.html\"}'
  pick() {
    click 540
    for _ in \$(seq 1 50); do
      pid_dialog=\$(xdotool search --onlyvisible --name '^Pick a file\$' | head -n 1)
      [ -n \"\$pid_dialog\" ] && break
      sleep 0.1
    done
    xdotool windowfocus --sync \"\$pid_dialog\" key \$1
    for _ in \$(seq 1 100); do [ \$(grep -c '\"name\":\"pick\"' '$record') -ge \$2 ] && break; sleep 0.1; done
  }
  pick Escape 1
  pick Return 2
  xdotool mousemove --window \"\$wid\" 600 30 mousedown 1 sleep 0.3 mousemove_relative --sync 100 50 sleep 0.3 mouseup 1
  # The window moves once the shell has handled the drag.
  for _ in \$(seq 1 50); do
    xwininfo -id \"\$wid\" > '$work/xwininfo-dragged.txt'
    grep -q 'Absolute upper-left X:  260' '$work/xwininfo-dragged.txt' && break
    sleep 0.1
  done
  import -window root '$work/idle.png'
  kill -TERM \$pid
  wait \$pid
  echo \$? > '$work/idle.status'"
cat "$work/idle.out"
[ "$(cat "$work/idle.status")" = 0 ] || fail "SIGTERM: status $(cat "$work/idle.status")"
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

# 3. SIGTERM while the page's confirm() or alert() is open: the dialog is answered, the loop ends
# the normal way and the exit callback runs exactly once.
for target in 360:confirm 420:alert; do
  y=${target%%:*}
  name=${target#*:}
  record=$work/dialog-$name.txt
  run_in_display "
    WINDOW_TEST_MODE=idle '$app' '$record' > '$work/dialog-$name.out' 2>&1 &
    pid=\$!
    for _ in \$(seq 1 300); do grep -q '\"name\":\"idle\"' '$record' 2>/dev/null && break; sleep 0.1; done
    wid=\$(xdotool search --onlyvisible --name '^Quorvan\$' | head -n 1)
    xdotool mousemove --window \"\$wid\" 150 $y click 1
    for _ in \$(seq 1 50); do
      did=\$(xdotool search --onlyvisible --name '^Quorvan\$' | grep -vx \"\$wid\" | head -n 1)
      [ -n \"\$did\" ] && break
      sleep 0.1
    done
    [ -n \"\$did\" ] && echo open > '$work/dialog-$name.seen'
    kill -TERM \$pid
    timeout 30 tail --pid=\$pid -f /dev/null
    kill -0 \$pid 2> /dev/null && kill -KILL \$pid
    wait \$pid
    echo \$? > '$work/dialog-$name.status'"
  [ -f "$work/dialog-$name.seen" ] || fail "$name: the dialog did not open"
  [ "$(cat "$work/dialog-$name.status")" = 0 ] ||
    fail "$name: SIGTERM with the dialog open: status $(cat "$work/dialog-$name.status"): $(tail -n 5 "$work/dialog-$name.out")"
  [ "$(grep -cx exit "$record")" = 1 ] || fail "$name: the exit callback ran $(grep -cx exit "$record") times"
done

# 4. A setup error ends the process at once with its text and no exit callback.
record=$work/setup.txt
run_in_display "WINDOW_TEST_SETUP_ERROR='Not a directory (os error 20)' timeout 60 '$app' '$record' \
  > '$work/setup.out' 2> '$work/setup.err'; echo \$? > '$work/setup.status'"
[ "$(cat "$work/setup.status")" = 1 ] || fail "setup error: status $(cat "$work/setup.status")"
[ "$(cat "$work/setup.err")" = "Not a directory (os error 20)" ] || fail "setup error text: $(cat "$work/setup.err")"
[ "$(cat "$record")" = setup ] || fail "after a setup error: $(cat "$record")"

# 5. No display: the shell cannot be built.
DISPLAY= WAYLAND_DISPLAY= timeout 30 "$app" "$work/nodisplay.txt" > /dev/null 2> "$work/nodisplay.err"
status=$?
[ $status = 1 ] || fail "no display: status $status"
grep -q '^error while building Quorvan: ' "$work/nodisplay.err" || fail "no display: $(cat "$work/nodisplay.err")"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all window checks passed"
