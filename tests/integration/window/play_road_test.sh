#!/bin/bash
# The main road in the real window under Xvfb. With an empty data folder the launcher opens on
# the setup wizard. With a prepared data folder (settings with the setup done, a manifest) and
# the stand-in Emulator engine beside a copy of the launcher, it opens on the Play page; Enter
# on Play starts the engine after the start lights, the page shows the race from the engine's
# reports, and "Quit the game" ends it. Screenshots of the screens are kept as play-road-*.png
# in SHOTS.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" play_road_test.sh LAUNCHER QV_STANDIN SHOTS
set -u
launcher=$1
standin=$2
shots=$(realpath -m "$3")
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test
mkdir -p "$shots"

launcher_with_engine "$launcher" "$standin"
cat > "$engine.script" <<'SCRIPT'
out QV> {"t":"hello","engine":"quorvan-compat"}
sleep 300
out QV> {"t":"perf","fps":59.94,"frametime_ms":16.6,"speed":100}
out reports sent
on-term exit 0
sleep 60000
SCRIPT

# Starts the launcher on a data folder and waits until its page has loaded, that is until its
# first autosave has written the settings whole (a prepared folder's own file has no audio
# section).
open_window() {
  local name=$1 data=$2
  start_launcher "$name" "$data" "$app/quorvan-launcher"
  wait_for_window || fail "$name: no window: $(cat "$work/$name.err")"
  wait_until 60 has_line "$data/settings.json" '"audio"' || fail "$name: the page saved no settings"
  xdotool windowfocus --sync "$wid"
}

# Closes the launcher with its own close button.
close_window() {
  local name=$1
  click_close_button
  wait_for_exit 60 || fail "$name: the close button did not end the launcher"
  stop_app
  [ "$app_status" = 0 ] || fail "$name: the launcher ended with status $app_status: $(cat "$work/$name.err")"
}

# 1. An empty data folder: the wizard.
open_window empty "$work/empty"
settled_shot "$shots/play-road-wizard.png"
close_window empty
grep -q '"setupDone": false' "$work/empty/settings.json" || fail "empty: settings $(head -c 200 "$work/empty/settings.json")"
colours=$(colours_in "$shots/play-road-wizard.png")
[ "$colours" -gt 20 ] || fail "empty: the screenshot shows no page ($colours colours)"

# 2. A prepared data folder: the Play page, a race and its end.
data=$work/prepared
prepared_data "$data" '{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato" }'
# Driven by the keyboard: the start button has the focus once the page has settled, so Enter
# presses it. When the race starts the focus moves to "Quit the game", so Enter then stops it.
open_window prepared "$data"
settled_shot "$shots/play-road-home.png"
xdotool key Return
# The engine's plain line comes after its reports: once it is in the engine log, the page has
# been sent the race.
wait_until 60 has_line "$data/logs/engine.log" 'reports sent' || fail "the engine did not report"
settled_shot "$shots/play-road-racing.png" "$shots/play-road-home.png"
xdotool key Return
wait_until 60 has_line "$data/logs/launcher.log" 'engine exited' || fail "the engine did not end"
settled_shot "$shots/play-road-after.png" "$shots/play-road-racing.png"
close_window prepared

[ -f "$engine.record" ] || fail "Play did not start the engine"
[ "$(wc -l < "$engine.record" 2> /dev/null)" = 1 ] || fail "the engine was started $(wc -l < "$engine.record") times"
grep -q '"argsOk":true' "$engine.record" || fail "engine record: $(cat "$engine.record")"
grep -qF "\"base\":\"$data/content/base/base.nsp\"" "$engine.record" || fail "engine base: $(cat "$engine.record")"
grep -q 'engine exited: .*(stopped)' "$data/logs/launcher.log" || fail "Quit the game did not stop the engine"
grep -q '"setupDone": true' "$data/settings.json" || fail "prepared: settings $(head -c 200 "$data/settings.json")"
cat "$data/logs/launcher.log"

finish_test "play road checks"
