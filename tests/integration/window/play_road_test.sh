#!/bin/bash
# The main road in the real window under Xvfb. With an empty data folder the launcher opens on
# the setup wizard. With a prepared data folder (settings with the setup done, a manifest) and
# the stand-in Emulator engine beside a copy of the launcher, it opens on the Play page; Enter
# on Play starts the engine after the start lights, the page shows the race from the engine's
# reports, and "Quit the game" ends it. Screenshots of the three screens are kept as
# play-road-*.png beside this run's output (or in QV_SHOTS when set).
set -u
launcher=$1
standin=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
shots=${QV_SHOTS:-$PWD}
source "$here/common.sh"
begin_test
mkdir -p "$shots"

# The launcher looks for the Emulator engine in engine/compat beside its own executable, so a copy
# of it runs from a folder that holds the stand-in under the engine's name.
app=$work/app
mkdir -p "$app/engine/compat"
cp "$launcher" "$app/quorvan-launcher"
ln -s "$standin" "$app/engine/compat/quorvan-engine"
engine=$app/engine/compat/quorvan-engine
cat > "$engine.script" <<'SCRIPT'
out QV> {"t":"hello","engine":"quorvan-compat"}
sleep 300
out QV> {"t":"perf","fps":59.94,"frametime_ms":16.6,"speed":100}
out reports sent
on-term exit 0
sleep 60000
SCRIPT

# Runs the launcher on a data folder with a body of xdotool steps ($wid is the window); the
# launcher is then closed by its own close button.
run_window() {
  local data=$1 name=$2 steps=$3
  QUORVAN_DATA_DIR=$data xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
    source '$here/common.sh'
    '$app/quorvan-launcher' > '$work/$name.out' 2> '$work/$name.err' &
    pid=\$!
    wid=\$(wait_for_window)
    # The page has loaded once its first autosave has written the settings whole (a prepared
    # folder's own file has no audio section).
    for _ in \$(seq 1 300); do grep -qs '\"audio\"' '$data/settings.json' && break; sleep 0.1; done
    $steps
    xdotool mousemove --window \"\$wid\" 1257 17 click 1
    for _ in \$(seq 1 100); do kill -0 \$pid 2> /dev/null || break; sleep 0.1; done
    kill -TERM \$pid 2> /dev/null
    wait \$pid
    echo \$? > '$work/$name.status'"
}

# 1. An empty data folder: the wizard.
run_window "$work/empty" empty "settled_shot '$shots/play-road-wizard.png'"
grep -q '"setupDone": false' "$work/empty/settings.json" || fail "empty: settings $(head -c 200 "$work/empty/settings.json")"
colours=$(identify -format '%k' "$shots/play-road-wizard.png" 2> /dev/null)
[ "${colours:-0}" -gt 20 ] || fail "empty: the screenshot shows no page ($colours colours)"

# 2. A prepared data folder: the Play page, a race and its end.
data=$work/prepared
mkdir -p "$data/content"
cat > "$data/settings.json" <<'JSON'
{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato" }
JSON
cat > "$data/content/manifest.json" <<JSON
{ "base": "$data/content/base/base.nsp", "update": "$data/content/updates/update.nsp", "dlc": [],
  "updateVersion": 1507328 }
JSON
# Driven by the keyboard: the start button has the focus once the page has settled, so Enter
# presses it. While the page shows the race nothing has the focus: Down gives it to the section
# tower's current entry, Right moves it to "Quit the game" beside it, and Enter presses that.
run_window "$data" prepared "
    xdotool windowfocus --sync \"\$wid\"
    settled_shot '$shots/play-road-home.png'
    xdotool key Return
    # The engine's plain line comes after its reports: once it is in the engine log, the page has
    # been sent the race.
    for _ in \$(seq 1 300); do grep -qs 'reports sent' '$data/logs/engine.log' && break; sleep 0.1; done
    settled_shot '$shots/play-road-racing.png' '$shots/play-road-home.png'
    xdotool key Down
    xdotool key Right
    xdotool key Return
    for _ in \$(seq 1 300); do grep -q 'engine exited' '$data/logs/launcher.log' 2>/dev/null && break; sleep 0.1; done
    settled_shot '$shots/play-road-after.png' '$shots/play-road-racing.png'"

for name in empty prepared; do
  [ "$(cat "$work/$name.status" 2> /dev/null)" = 0 ] ||
    fail "$name: the launcher ended with status $(cat "$work/$name.status" 2> /dev/null): $(cat "$work/$name.err")"
done
[ -f "$engine.record" ] || fail "Play did not start the engine"
[ "$(wc -l < "$engine.record" 2> /dev/null)" = 1 ] || fail "the engine was started $(wc -l < "$engine.record") times"
grep -q '"argsOk":true' "$engine.record" || fail "engine record: $(cat "$engine.record")"
grep -qF "\"base\":\"$data/content/base/base.nsp\"" "$engine.record" || fail "engine base: $(cat "$engine.record")"
grep -q 'engine exited: .*(stopped)' "$data/logs/launcher.log" || fail "Quit the game did not stop the engine"
grep -q '"setupDone": true' "$data/settings.json" || fail "prepared: settings $(head -c 200 "$data/settings.json")"
cat "$data/logs/launcher.log"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "play road checks passed"
