#!/bin/bash
# bash bench/window_flood/run.sh BUILD_DIR [LINES...] (default 20000): the real window under a
# flood of engine output, in an Xvfb of its own, against a bare page in the same shell. Needs
# quorvan-launcher, qv-standin and window_test_app built in BUILD_DIR (a Release build).
#
# For each line count:
#   page:  the launcher on its Play page with the stand-in Emulator engine, which says hello and
#          then writes that many lines at once (every fifth a figures event);
#   bare:  the shell's test program (window_test_app), whose page takes the same events the least
#          a page must: the newest 800 lines in a plain array, the latest figures in variables.
# Measures the web process of each: its CPU time from the flood's start until it has been quiet
# for half a second, and how long after the flood's end that quiet began; and for the launcher
# the time from the key press on "Quit the game" until the engine has gone. Prints events per CPU
# second of both and their ratio. Before the first flood it also prints the share of one core
# that the launcher and its web processes use at rest on the Play page (20 s; QV_BENCH_REST=0
# leaves it out).
set -u
if [ -z "${QV_BENCH_DISPLAY:-}" ]; then
  QV_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:?usage: run.sh BUILD_DIR [LINES...]}")
shift
counts=("$@")
((${#counts[@]})) || counts=(20000)
source "$here/../../tests/integration/window/common.sh"
begin_test

# web_of PID: prints the pid of the program's web process once it has one (60 s at most).
web_of() {
  local child limit=$((SECONDS + 60))
  while [ $SECONDS -lt $limit ]; do
    for child in $(pgrep -P "$1"); do
      case $(cat "/proc/$child/comm" 2> /dev/null) in WebKitWebProces*)
        echo "$child"
        return 0
        ;;
      esac
    done
    sleep 0.1
  done
  return 1
}

# figure FILE KEY: the value of KEY in FILE.
figure() { awk -v k="$2" '$1 == k { print $2 }' "$1" 2> /dev/null; }

# page_run LINES: the launcher's figures for LINES lines in $work/page-LINES.
page_run() {
  local lines=$1 out=$work/page-$1
  launcher_with_engine "$build/bin/quorvan-launcher" "$build/bin/qv-standin"
  cat > "$engine.script" << SCRIPT
on-term exit 0
out QV> {"t":"hello","engine":"quorvan-compat"}
wait-file go
touch flood-start
flood $lines
touch flood-done
sleep 60000
SCRIPT
  local data=$work/data-$lines
  prepared_data "$data" \
    '{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato", "ui": { "language": "en" } }'
  start_launcher "page-$lines" "$data" "$app/quorvan-launcher"
  wait_for_window || fail "no window: $(cat "$work/page-$lines.err")"
  wait_until 60 has_line "$data/settings.json" '"audio"' || fail "the page saved no settings"
  xdotool windowfocus --sync "$wid"
  : > "$out"
  if [ "${QV_BENCH_REST:-1}" != 0 ] && [ "$lines" = "${counts[0]}" ]; then
    python3 "$here/rest_cpu.py" "$app_pid" >> "$out"
  fi
  local web
  web=$(web_of "$app_pid")
  # The Play button has the focus: Enter starts the game.
  xdotool key Return
  wait_until 60 test -f "$engine.record" || fail "the engine did not start"
  local engine_pid
  engine_pid=$(grep -o '"pid":[0-9]*' "$engine.record" | head -n 1 | cut -d: -f2)
  python3 "$here/flood_figures.py" "$web" "$app/engine/compat/flood-start" \
    "$app/engine/compat/flood-done" "$engine_pid" >> "$out" &
  # The flood starts once the measure watches for it.
  sleep 1
  touch "$app/engine/compat/go"
  wait $!
  stop_app
  rm -rf "$app"
}

# bare_run LINES: the bare page's figures for LINES lines in $work/bare-LINES.
bare_run() {
  local lines=$1 record=$work/bare-$1.txt
  start_app "bare-$lines" env WINDOW_TEST_MODE=flood WINDOW_TEST_FLOOD="$lines" \
    WINDOW_TEST_FLOOD_GO="$work/go-$lines" "$build/bin/window_test_app" "$record"
  local web
  web=$(web_of "$app_pid") || fail "the test program has no web process"
  python3 "$here/flood_figures.py" "$web" "$record#flood start" "$record#flood done" \
    > "$work/bare-$lines" &
  # The page has loaded and asked for the flood; it starts once the measure watches for it.
  sleep 1
  touch "$work/go-$lines"
  wait $!
  stop_app
}

for lines in "${counts[@]}"; do
  page_run "$lines"
  bare_run "$lines"
  page=$work/page-$lines bare=$work/bare-$lines
  rest=$(figure "$page" rest_core_percent)
  [ -z "$rest" ] || echo "at rest on the Play page: $rest % of one core"
  awk -v n="$lines" -v p="$(figure "$page" web_cpu)" -v b="$(figure "$bare" web_cpu)" \
    -v pi="$(figure "$page" idle_after)" -v bi="$(figure "$bare" idle_after)" \
    -v q="$(figure "$page" quit_after)" 'BEGIN {
      if (p <= 0 || b <= 0) { print n " lines: no figures"; exit 1 }
      printf "%d lines: page %.0f events per CPU second (%.2f s, quiet %.2f s after the flood),", n, n / p, p, pi
      printf " bare %.0f (%.2f s, quiet %.2f s after), page/bare CPU %.2fx; quit took %s s\n", n / b, b, bi, p / b, q
    }' || fail "$lines lines: $(cat "$page" "$bare")"
done

finish_test "window flood benchmark"
