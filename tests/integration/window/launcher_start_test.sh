#!/bin/bash
# The launcher's start under Xvfb: the window opens on the embedded page, the launcher log
# starts with its two lines, the base folders exist, the page loads the settings and the
# machine facts through the real dispatcher and its first autosave writes the settings back, and
# the page's close button ends the process. A FIFO in place of the settings file neither blocks
# start-up nor SIGTERM. Then a file in the way of the data folder ends start-up at once with the
# error's text and no launcher log. A screenshot of the running window is kept as
# launcher-window.png beside this run's output.
set -u
launcher=$1
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"
begin_test

data=$work/q
QUORVAN_DATA_DIR=$data xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  source '$here/common.sh'
  '$launcher' > '$work/out.txt' 2> '$work/err.txt' &
  pid=\$!
  wid=\$(wait_for_window)
  # The page saves on its own 350 ms after it has loaded.
  for _ in \$(seq 1 300); do
    [ -f '$data/settings.json' ] && break
    sleep 0.1
  done
  settled_shot '$work/launcher-window.png'
  # The page's own close button, at the right end of its title bar.
  xdotool mousemove --window \"\$wid\" 1257 17 click 1
  for _ in \$(seq 1 100); do kill -0 \$pid 2> /dev/null || break; sleep 0.1; done
  kill -TERM \$pid 2> /dev/null && echo 'the close button did not end the launcher' >> '$work/err.txt'
  wait \$pid
  echo \$? > '$work/status'"
cp "$work/launcher-window.png" "$PWD/launcher-window.png" 2> /dev/null
cat "$work/err.txt"
[ "$(cat "$work/status")" = 0 ] || fail "the launcher ended with status $(cat "$work/status")"
log=$data/logs/launcher.log
sed -n 1p "$log" | grep -qE '^\[[0-9]+\] Quorvan launcher avviato$' || fail "first log line: $(sed -n 1p "$log")"
sed -n 2p "$log" | grep -qF "] data=\"$data\" compat=" || fail "second log line: $(sed -n 2p "$log")"
for folder in "" logs content/base content/updates compat; do
  [ -d "$data/$folder" ] || fail "no folder $data/$folder"
done
grep -q '"version": 1' "$data/settings.json" && grep -q '"preset": "bilanciato"' "$data/settings.json" ||
  fail "settings.json: $(head -c 300 "$data/settings.json" 2>&1)"
colours=$(identify -format '%k' "$work/launcher-window.png" 2> /dev/null)
[ "${colours:-0}" -gt 20 ] || fail "the screenshot shows no page ($colours colours)"

# A FIFO in place of settings.json: start-up reads the defaults without waiting for a writer,
# the page shows, and SIGTERM ends the launcher the normal way.
fifo_data=$work/fifo-q
mkdir -p "$fifo_data"
mkfifo "$fifo_data/settings.json"
QUORVAN_DATA_DIR=$fifo_data xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  source '$here/common.sh'
  '$launcher' > '$work/fifo.out' 2> '$work/fifo.err' &
  pid=\$!
  wid=\$(wait_for_window)
  # The page has loaded once its first autosave has put the settings in the FIFO's place.
  for _ in \$(seq 1 300); do [ -f '$fifo_data/settings.json' ] && break; sleep 0.1; done
  settled_shot '$work/fifo-window.png'
  kill -TERM \$pid
  timeout 30 tail --pid=\$pid -f /dev/null
  kill -0 \$pid 2> /dev/null && kill -KILL \$pid
  wait \$pid
  echo \$? > '$work/fifo.status'"
[ "$(cat "$work/fifo.status")" = 0 ] || fail "FIFO settings: status $(cat "$work/fifo.status"): $(cat "$work/fifo.err")"
# Start-up leaves the FIFO in place (it is not set aside as unreadable); the page's first autosave
# may then replace it with the saved settings.
[ ! -e "$fifo_data/settings.json.bad" ] || fail "FIFO settings: the FIFO was set aside"
[ -p "$fifo_data/settings.json" ] || grep -q '"version": 1' "$fifo_data/settings.json" ||
  fail "FIFO settings: neither the FIFO nor the saved settings"
colours=$(identify -format '%k' "$work/fifo-window.png" 2> /dev/null)
[ "${colours:-0}" -gt 20 ] || fail "FIFO settings: the screenshot shows no page ($colours colours)"

# A file where the data folder's parent should be.
touch "$work/in-the-way"
start=$(date +%s)
QUORVAN_DATA_DIR=$work/in-the-way/q xvfb-run -a bash -c "
  timeout 60 '$launcher' > '$work/blocked.out' 2> '$work/blocked.err'; echo \$? > '$work/blocked.status'"
elapsed=$(($(date +%s) - start))
[ "$(cat "$work/blocked.status")" != 0 ] || fail "a blocked data folder: status 0"
[ "$(cat "$work/blocked.status")" != 124 ] || fail "a blocked data folder: the launcher did not end"
grep -qx 'Not a directory (os error 20)' "$work/blocked.err" || fail "blocked: stderr $(cat "$work/blocked.err")"
[ -z "$(find "$work/in-the-way" -name launcher.log 2> /dev/null)" ] || fail "blocked: a launcher log exists"
[ $elapsed -lt 20 ] || fail "blocked: took ${elapsed}s"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "launcher start checks passed"
