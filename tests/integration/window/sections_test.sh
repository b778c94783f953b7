#!/bin/bash
# The real launcher window: a data folder with one mod and the setup done, then every section
# reached with Page Down; each section must change what the window shows. A screenshot of each
# lands in SHOTS (window-N-section.png), to be looked at.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" sections_test.sh LAUNCHER SHOTS
set -u
launcher=$(realpath "$1")
shots=$(realpath -m "$2")
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test
mkdir -p "$shots"

data=$work/data
mkdir -p "$data/compat/load/0100152000022000/Kart HD textures/romfs"
head -c 3000000 /dev/zero > "$data/compat/load/0100152000022000/Kart HD textures/romfs/track.bin"
printf '{"version":1,"setupDone":true,"ui":{"language":"en"}}\n' > "$data/settings.json"

start_launcher sections "$data" "$launcher"
wait_for_window || fail "no window: $(cat "$work/sections.out" "$work/sections.err")"
# The page has loaded once its first autosave has rewritten the settings (in its own layout).
wait_until 60 has_line "$data/settings.json" '"version": 1' || fail "the page saved no settings"
xdotool windowfocus --sync "$wid"
names=(play graphics controls audio online mods system)
rm -f "$shots"/window-*.png
previous=""
for i in "${!names[@]}"; do
  [ "$i" -gt 0 ] && xdotool key Next
  shot="$shots/window-$((i + 1))-${names[$i]}.png"
  settled_shot "$shot" "$previous"
  previous=$shot
done
stop_app
# Each Page Down showed another section: no two screenshots are the same.
distinct=$(md5sum "$shots"/window-*.png | awk '{print $1}' | sort -u | wc -l)
[ "$distinct" -eq "${#names[@]}" ] || fail "${#names[@]} sections gave $distinct different screens"
echo "screenshots in $shots"

finish_test "section checks"
