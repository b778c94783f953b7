# shellcheck shell=bash
# Sourced by the window tests' scripts. CMake runs each script under xvfb-run, so the whole
# script, and every program it starts, draws on one Xvfb display of its own (1600x1000).
#
# A script calls begin_test first (every program started after it draws without the GPU), starts
# a program with start_app (its output lands in $work/NAME.out and .err), waits for its window
# with wait_for_window and for anything else with wait_until, ends it with stop_app or
# wait_for_exit (which set $app_status), reports failures with fail and ends with finish_test. It
# reads a message box's texts with dialog_says, and drives the shell's test program's page with
# start_idle, press and seen.

# Starts a test: $work, a temporary folder removed at exit, with its own HOME in it; $failures,
# the count of failures so far. A program still running at exit is stopped.
begin_test() {
  work=$(mktemp -d)
  export HOME=$work/home
  mkdir -p "$HOME"
  failures=0
  app_pid=
  app_status=
  # Xvfb has no GPU: WebKit draws with Skia on the CPU, as Mesa's software GL has faulted in
  # Skia's GPU worker of the web process. Every program the script starts inherits it.
  export WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
  trap 'stop_app; rm -rf "$work"' EXIT
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish_test WHAT: exits 1 when anything failed, else says that WHAT passed and exits 0. A GLib
# or GTK critical or warning in any program's output in $work (their lines read "(program:pid):
# Domain-CRITICAL **: ..." or "** (program:pid): WARNING **: ...") is a failure too.
finish_test() {
  local complaints
  complaints=$(grep -HE '(CRITICAL|WARNING) \*\*' "$work"/*.out "$work"/*.err 2> /dev/null)
  [ -z "$complaints" ] || fail "GLib or GTK complained: $complaints"
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1 passed"
  exit 0
}

# wait_until SECONDS COMMAND [ARG...] runs COMMAND every 0.1 s until it succeeds; fails once
# SECONDS have passed without.
wait_until() {
  local limit=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $limit ] || return 1
    sleep 0.1
  done
}

# has_line FILE TEXT: FILE holds a line with TEXT in it.
has_line() { grep -qsF -- "$2" "$1"; }

# start_app NAME COMMAND [ARG...] starts COMMAND in the background, its output in $work/NAME.out
# and $work/NAME.err; $app_pid is its pid. Environment for it goes before it through env.
start_app() {
  local name=$1
  shift
  "$@" > "$work/$name.out" 2> "$work/$name.err" &
  app_pid=$!
  app_status=
}

# start_launcher NAME DATA LAUNCHER: the launcher on the data folder DATA.
start_launcher() {
  start_app "$1" env QUORVAN_DATA_DIR="$2" "$3"
}

# launcher_with_engine LAUNCHER STANDIN sets $app to a folder that holds a copy of LAUNCHER as
# quorvan-launcher and the stand-in STANDIN as its Emulator engine, in engine/compat beside it,
# where the launcher looks for it; $engine is that engine, $engine.script its script and
# $engine.record what it records of each run.
launcher_with_engine() {
  app=$work/app
  mkdir -p "$app/engine/compat"
  cp "$1" "$app/quorvan-launcher"
  engine=$app/engine/compat/quorvan-engine
  ln -s "$(realpath "$2")" "$engine"
}

# prepared_data DATA SETTINGS makes the data folder DATA of a user who has finished the setup:
# the settings file SETTINGS (a JSON text) and a manifest of the game's content.
prepared_data() {
  mkdir -p "$1/content"
  printf '%s\n' "$2" > "$1/settings.json"
  cat > "$1/content/manifest.json" << JSON
{ "base": "$1/content/base/base.nsp", "update": "$1/content/updates/update.nsp", "dlc": [],
  "updateVersion": 1507328 }
JSON
}

app_running() { [ -n "$app_pid" ] && kill -0 "$app_pid" 2> /dev/null; }
app_ended() { ! app_running; }

# The launcher's web process: its child running WebKitWebProcess, if there is one.
web_process() { pgrep -P "$app_pid" -f 'WebKitWebProcess' 2> /dev/null | head -n 1; }
has_web_process() { [ -n "$(web_process)" ]; }
gone() { ! kill -0 "$1" 2> /dev/null; }

# kill_page CASE: kills the launcher's web process with SIGKILL and waits until it is gone.
kill_page() {
  local pid
  wait_until 60 has_web_process || fail "$1: the launcher has no web process"
  pid=$(web_process)
  [ -n "$pid" ] || return
  kill -KILL "$pid"
  wait_until 60 gone "$pid" || fail "$1: the web process $pid did not end"
}

# Sets $wid to the id of the program's visible window (titled Quorvan) once it is there; fails
# after 60 s or as soon as the program has ended.
wait_for_window() {
  wid=
  local limit=$((SECONDS + 60))
  while [ $SECONDS -lt $limit ] && app_running; do
    wid=$(xdotool search --onlyvisible --name '^Quorvan$' 2> /dev/null | head -n 1)
    [ -n "$wid" ] && return 0
    sleep 0.1
  done
  return 1
}

# visible_windows PID: the ids of the visible windows of the program PID, one a line.
visible_windows() { xdotool search --onlyvisible --pid "$1" 2> /dev/null; }

# Sets $dialog to the id of a visible window titled TITLE other than $wid once there is one;
# fails after 60 s.
find_dialog() {
  dialog=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | grep -vx "$wid" | head -n 1)
  [ -n "$dialog" ]
}
wait_for_dialog() { wait_until 60 find_dialog "$1"; }

# wait_for_exit SECONDS: waits for the program to end by itself and sets $app_status; fails
# when it still runs after SECONDS (it is left running).
wait_for_exit() {
  [ -n "$app_pid" ] || return 0
  wait_until "$1" app_ended || return 1
  wait "$app_pid"
  app_status=$?
  app_pid=
}

# Stops the program the way a desktop does (SIGTERM), and kills it when it has not ended 30 s
# later; sets $app_status.
stop_app() {
  [ -n "$app_pid" ] || return 0
  kill -TERM "$app_pid" 2> /dev/null
  wait_for_exit 30 && return 0
  kill -KILL "$app_pid" 2> /dev/null
  wait "$app_pid"
  # Read by the scripts that source this file.
  # shellcheck disable=SC2034
  app_status=$?
  app_pid=
}

# clipboard_holds TEXT: the display's clipboard holds TEXT.
clipboard_holds() { [ "$(xclip -o -selection clipboard 2> /dev/null)" = "$1" ]; }

# dialog_says DIALOG HEADING TEXT: the message box DIALOG shows HEADING with TEXT below it, as a
# person copies them: Tab takes the focus from the box's button to the heading, which it selects
# whole, and Ctrl+C copies it; the next Tab and Ctrl+C copy the text. A third Tab gives the focus
# back to the button. Says what was copied instead, and fails, when either differs.
dialog_says() {
  local dialog=$1 heading=$2 text=$3 ok=0
  xdotool windowfocus --sync "$dialog" key Tab ctrl+c
  wait_until 30 clipboard_holds "$heading" || {
    echo "the heading copied from the dialog: $(xclip -o -selection clipboard 2>&1)"
    ok=1
  }
  xdotool windowfocus --sync "$dialog" key Tab ctrl+c
  wait_until 30 clipboard_holds "$text" || {
    echo "the text copied from the dialog: $(xclip -o -selection clipboard 2>&1)"
    ok=1
  }
  xdotool windowfocus --sync "$dialog" key Tab
  return $ok
}

# The shell's test program (window_test_app) records what it sees in $record, one line each: the
# page's reports, opened addresses, run events and ends of the page's web process.
# seen TEXT [SECONDS] waits (60 s or SECONDS at most) until the record holds a line with TEXT: the
# page has handled what came before it.
seen() { wait_until "${2:-60}" has_line "$record" "$1"; }

# start_idle NAME [VAR=VALUE...]: the test program (the script's $test_app) with the page's pointer
# targets, once they are shown, without a session bus (no address, and a runtime folder without a
# bus socket in it), as on a machine without a desktop; the record is $work/NAME.txt. Sets $wid to
# its window.
start_idle() {
  local name=$1
  shift
  record=$work/$name.txt
  mkdir -p "$work/runtime"
  start_app "$name" env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime" \
    WINDOW_TEST_MODE=idle "$@" "${test_app:?}" "$record"
  seen '"name":"idle"' 60 || fail "$name: the page did not show its targets: $(cat "$work/$name.out")"
  wait_for_window || fail "$name: no window"
}

# point_at NAME [X] moves the pointer to the middle of the test page's element NAME, where the
# page said it is, or to X pixels from the window's left on that row; press NAME [X] clicks it
# there. Each page the program loads reports the same places.
point_at() {
  local x y
  read -r x y < <(sed -n "s/^report {\"name\":\"place\",\"ok\":true,\"detail\":\"$1 \([0-9]*\) \([0-9]*\)\"}$/\1 \2/p" "$record" | head -n 1)
  xdotool mousemove --window "$wid" "${2:-$x}" "$y"
}
press() { point_at "$@" && xdotool click 1; }

# Clicks the launcher page's own close button. It answers the pointer only (the keyboard
# navigation skips the title bar), so it is found by its place: the last 46 pixels of the
# 40-pixel title bar.
click_close_button() {
  local WIDTH
  eval "$(xdotool getwindowgeometry --shell "$wid" | grep '^WIDTH=')"
  xdotool mousemove --window "$wid" $((WIDTH - 23)) 20 click 1
}

# Colours in the image FILE (0 when it cannot be read): a drawn page has many, a blank one few.
colours_in() { identify -format '%k' "$1" 2> /dev/null || echo 0; }

# settled_shot OUT [UNLIKE] takes screenshots of the whole display until two in a row, 0.2 s
# apart, are the same, show a drawn page rather than a blank window (more than 20 colours) and
# differ from the file UNLIKE when given, and keeps that one as OUT. The page is then drawn and
# still, whatever the machine's speed (on a busy one a screenshot alone can take seconds). After
# 90 s it keeps the last one, prints a note and fails; the checks that follow say what was wrong.
settled_shot() {
  local out=$1 unlike=${2:-} last next
  last=$(mktemp --suffix=.png) next=$(mktemp --suffix=.png)
  local limit=$((SECONDS + 90))
  import -window root "$last"
  while [ $SECONDS -lt $limit ]; do
    sleep 0.2
    import -window root "$next"
    if cmp -s "$next" "$last" && { [ -z "$unlike" ] || ! cmp -s "$next" "$unlike"; } &&
      [ "$(colours_in "$next")" -gt 20 ]; then
      mv "$next" "$out"
      chmod a+r "$out"
      rm -f "$last"
      return 0
    fi
    mv "$next" "$last"
  done
  mv "$last" "$out"
  chmod a+r "$out"
  rm -f "$next"
  echo "note: the screen did not settle for $(basename "$out")"
  return 1
}

# press_keys CASE NAME KEY...: presses each key, waiting after each one until the window shows a
# new, still picture (unlike $screen, the last one kept); the last is kept as $work/NAME.png.
press_keys() {
  local case=$1 name=$2 key
  shift 2
  for key in "$@"; do
    xdotool key "$key"
    settled_shot "$work/$name.png" "$screen" || fail "$case: the window did not change after $key"
    cp "$work/$name.png" "$work/$name-last.png"
    screen=$work/$name-last.png
  done
}
