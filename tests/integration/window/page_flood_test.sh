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
#   tests/integration/window/page_flood_test.sh LAUNCHER QV_STANDIN [LINES]
set -u
launcher=$1
standin=$(realpath "$2")
lines=${3:-20000}
here=$(dirname "$(realpath "$0")")
source "$here/common.sh"
begin_test

# The launcher finds the Emulator engine in engine/compat beside its own executable.
app=$work/app
mkdir -p "$app/engine/compat"
cp "$launcher" "$app/quorvan-launcher"
ln -s "$standin" "$app/engine/compat/quorvan-engine"
engine=$app/engine/compat/quorvan-engine
cat > "$engine.script" <<SCRIPT
on-term exit 0
out QV> {"t":"hello","engine":"quorvan-compat"}
sleep 1500
flood $lines
touch flood-done
sleep 60000
SCRIPT

data=$work/data
mkdir -p "$data/content"
printf '{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato", "ui": { "language": "en" } }\n' \
  > "$data/settings.json"
cat > "$data/content/manifest.json" <<JSON
{ "base": "$data/content/base/base.nsp", "update": "$data/content/updates/update.nsp", "dlc": [],
  "updateVersion": 1507328 }
JSON

# At rest: the CPU time of the launcher and its web processes over 20 s on the Play page, the
# game not started and no controller connected, after 10 s for the page's start-up to settle.
cat > "$work/rest.py" <<'PY'
import os, subprocess, sys, time
pids = [int(sys.argv[1])] + [int(p) for p in subprocess.run(["pgrep", "-P", sys.argv[1]], capture_output=True, text=True).stdout.split()]

tick = os.sysconf("SC_CLK_TCK")

# A process's own count includes the threads that have ended.
def cpu_seconds():
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / tick

time.sleep(10)  # the page's start-up settles first
before, start = cpu_seconds(), time.monotonic()
time.sleep(20)
print(f"rest_core_percent {100 * (cpu_seconds() - before) / (time.monotonic() - start):.2f}")
PY

# After the burst: the time until the web process has been quiet (at most 5 % of a core) for
# half a second, measured from the end of the burst, then the key presses that quit the game at
# the latest 3 s after the burst, and the time until the engine has gone.
cat > "$work/measure.py" <<'PY'
import os, subprocess, sys, time
web_pid, engine_pid, done_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def engine_gone():
    try:
        with open(f"/proc/{engine_pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True

deadline = time.monotonic() + 120
while not os.path.exists(done_file):
    if time.monotonic() > deadline:
        print("burst_end never"); sys.exit(0)
    time.sleep(0.01)
burst_end = time.monotonic()
samples = []  # (time since the burst's end, CPU seconds of the web process)
idle_after = None
while idle_after is None and time.monotonic() - burst_end < 10:
    samples.append((time.monotonic() - burst_end, cpu_seconds(web_pid)))
    for start, used in samples:
        later = [(t, c) for t, c in samples if t - start >= 0.5]
        if later and later[0][1] - used <= 0.05 * (later[0][0] - start):
            idle_after = start
            break
    time.sleep(0.05)
print(f"idle_after {idle_after if idle_after is not None else 'never'}")
print(f"web_cpu_after_burst {samples[-1][1] - samples[0][1]:.2f}")
wait = 3 - (time.monotonic() - burst_end)
if wait > 0:
    time.sleep(wait)
for key in ("Down", "Right"):
    subprocess.run(["xdotool", "key", key], check=True)
    time.sleep(0.3)
pressed = time.monotonic()
subprocess.run(["xdotool", "key", "Return"], check=True)
while not engine_gone() and time.monotonic() - pressed < 20:
    time.sleep(0.005)
print(f"quit_after {time.monotonic() - pressed:.3f}" if engine_gone() else "quit_after never")
PY

QUORVAN_DATA_DIR=$data xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  source '$here/common.sh'
  '$app/quorvan-launcher' > '$work/out.log' 2> '$work/err.log' &
  pid=\$!
  wid=\$(wait_for_window)
  # The page has loaded once its first autosave has written the settings back.
  for _ in \$(seq 1 100); do grep -q bilanciato '$data/settings.json' && grep -q '\"audio\"' '$data/settings.json' && break; sleep 0.1; done
  sleep 1
  xdotool windowfocus --sync \"\$wid\"
  python3 '$work/rest.py' \$pid > '$work/rest'
  # The Play button takes the focus when the page opens: Enter presses it.
  xdotool key Return
  for _ in \$(seq 1 100); do [ -f '$engine.record' ] && break; sleep 0.1; done
  web=
  for child in \$(pgrep -P \$pid); do
    case \$(cat /proc/\$child/comm) in WebKitWebProces*) web=\$child ;; esac
  done
  engine_pid=\$(grep -o '\"pid\":[0-9]*' '$engine.record' | head -n 1 | cut -d: -f2)
  if [ -n \"\$web\" ] && [ -n \"\$engine_pid\" ]; then
    python3 '$work/measure.py' \"\$web\" \"\$engine_pid\" '$app/engine/compat/flood-done' > '$work/figures'
  fi
  import -window root '$work/after.png'
  kill -TERM \$pid 2> /dev/null
  wait \$pid"

figure() { cat "$work/figures" "$work/rest" 2> /dev/null | awk -v k="$1" '$1 == k { print $2 }'; }
cat "$work/rest" "$work/figures" 2> /dev/null
[ -f "$engine.record" ] || fail "Enter on the Play button did not start the engine: $(cat "$work/err.log")"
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

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "page flood checks passed"
