#!/usr/bin/env bash
# The real launcher window under Xvfb: a data folder with one mod and the setup done, then every
# section reached with Page Down; each section must change what the window shows. A screenshot
# of each lands in the given folder (window-N-section.png), to be looked at.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash tests/integration/window/sections_test.sh LAUNCHER SHOTS
set -euo pipefail
source "$(dirname "$0")/common.sh"
launcher=$(realpath "$1")
shots=$(realpath -m "$2")
mkdir -p "$shots"
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
data="$home/data"
mkdir -p "$data/compat/load/0100152000022000/Kart HD textures/romfs"
head -c 3000000 /dev/zero >"$data/compat/load/0100152000022000/Kart HD textures/romfs/track.bin"
printf '{"version":1,"setupDone":true,"ui":{"language":"en"}}\n' >"$data/settings.json"

HOME="$home" QUORVAN_DATA_DIR="$data" ASAN_OPTIONS=detect_leaks=0 "$launcher" >"$home/out.log" 2>&1 &
pid=$!
wid=$(wait_for_window)
[ -n "$wid" ] || { echo "no window"; cat "$home/out.log"; exit 1; }

# The page has loaded once its first autosave has rewritten the settings (in its own layout).
for _ in $(seq 1 300); do
  grep -q '"version": 1' "$data/settings.json" 2>/dev/null && break
  sleep 0.1
done
xdotool windowfocus --sync "$wid" 2>/dev/null || true
names=(play graphics controls audio online mods system)
rm -f "$shots"/window-*.png
previous=""
for i in "${!names[@]}"; do
  [ "$i" -gt 0 ] && xdotool key Next
  shot="$shots/window-$((i + 1))-${names[$i]}.png"
  settled_shot "$shot" "$previous" || echo "the screen did not settle on a new one after ${names[$i]}"
  previous=$shot
done
# Each Page Down showed another section: no two screenshots are the same.
distinct=$(md5sum "$shots"/window-*.png | awk '{print $1}' | sort -u | wc -l)
if [ "$distinct" -ne "${#names[@]}" ]; then
  echo "FAIL: ${#names[@]} sections gave $distinct different screens"
  exit 1
fi
echo "screenshots in $shots"
