#!/bin/bash
# What the launcher's children inherit when there is no session bus: the launcher keeps GTK's
# settings in memory then, and none of the programs it starts may inherit that choice. With a
# prepared data folder and the stand-in Emulator engine, Enter on Play starts the engine; then
# "Open the folder" of the Mods page opens the mods folder through the desktop's default
# application for folders: a desktop entry of the test's own, made the default in the test's own
# XDG folders, that runs a script recording the folder and the GSETTINGS_BACKEND it inherited.
# Neither the engine nor that script gets GSETTINGS_BACKEND; when the user has set it, both get
# the user's value.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" child_environment_test.sh LAUNCHER QV_STANDIN
set -u
launcher=$1
standin=$2
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

launcher_with_engine "$launcher" "$standin"
cat > "$engine.script" << 'SCRIPT'
out QV> {"t":"hello","engine":"quorvan-compat"}
exit 0
SCRIPT

# The desktop's default application for folders, found through XDG_DATA_HOME and
# XDG_CONFIG_HOME: each run appends the folder it was given and its GSETTINGS_BACKEND ("unset"
# when it had none) to $opened.
export XDG_DATA_HOME=$work/xdg-data XDG_CONFIG_HOME=$work/xdg-config
opened=$work/opened.txt
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat > "$work/opener.sh" << SH
#!/bin/bash
printf '%s %s\n' "\$1" "\${GSETTINGS_BACKEND-unset}" >> "$opened"
SH
chmod +x "$work/opener.sh"
cat > "$XDG_DATA_HOME/applications/qv-test-opener.desktop" << ENTRY
[Desktop Entry]
Type=Application
Name=Folder recorder
Exec=$work/opener.sh %u
MimeType=inode/directory;
NoDisplay=true
ENTRY
printf '[Default Applications]\ninode/directory=qv-test-opener.desktop\n' \
  > "$XDG_CONFIG_HOME/mimeapps.list"

# The runtime folder of the starts without a session bus: no bus socket in it.
mkdir -p "$work/runtime"

lines_in() { [ -f "$1" ] && [ "$(wc -l < "$1")" -ge "$2" ]; }

# run CASE RUN [GSETTINGS_BACKEND=VALUE]: the launcher on a prepared folder of its own, without a
# bus and with only the GSETTINGS_BACKEND given; Play, then the Mods page's "Open the folder". Sets
# $engine_backend to what the engine's record holds of GSETTINGS_BACKEND and $opened_line to the
# opener's line. RUN is the number of this run: the engine's record and $opened get a line a run.
run() {
  local case=$1 run=$2 data=$work/data-$1
  shift 2
  engine_backend=
  opened_line=
  prepared_data "$data" '{ "version": 1, "setupDone": true, "engine": "compat", "preset": "bilanciato" }'
  start_app "$case" env -u DBUS_SESSION_BUS_ADDRESS -u GSETTINGS_BACKEND \
    XDG_RUNTIME_DIR="$work/runtime" "$@" QUORVAN_DATA_DIR="$data" "$app/quorvan-launcher"
  wait_for_window || {
    fail "$case: no window: $(cat "$work/$case.err")"
    return
  }
  # The page has loaded once its first autosave has written the settings whole.
  wait_until 60 has_line "$data/settings.json" '"audio"' || fail "$case: the page saved no settings"
  xdotool windowfocus --sync "$wid"
  # Play's start button has the focus once the page has settled.
  settled_shot "$work/$case-home.png"
  xdotool key Return
  wait_until 60 lines_in "$engine.record" "$run" || fail "$case: Play started no engine"
  wait_until 60 has_line "$data/logs/launcher.log" 'engine exited' || fail "$case: the engine did not end"
  # Page Down five times is the Mods page. Down gives the focus to the section tower's current
  # entry, Right moves it to "Open the folder", the first control of the page.
  xdotool key Next Next Next Next Next Down Right Return
  wait_until 60 lines_in "$opened" "$run" || fail "$case: nothing opened the mods folder"
  stop_app
  [ "$app_status" = 0 ] || fail "$case: ended with status $app_status: $(cat "$work/$case.err")"
  engine_backend=$(sed -n "${run}p" "$engine.record" | grep -o '"GSETTINGS_BACKEND":"[^"]*"')
  opened_line=$(sed -n "${run}p" "$opened" 2> /dev/null)
}

run none 1
[ -z "$engine_backend" ] || fail "none: the engine inherited $engine_backend"
[ "$opened_line" = "$work/data-none/compat/load/0100152000022000 unset" ] ||
  fail "none: the folder's opener got: $opened_line"

run user 2 GSETTINGS_BACKEND=keyfile
[ "$engine_backend" = '"GSETTINGS_BACKEND":"keyfile"' ] ||
  fail "user: the engine got ${engine_backend:-no GSETTINGS_BACKEND}"
[ "$opened_line" = "$work/data-user/compat/load/0100152000022000 keyfile" ] ||
  fail "user: the folder's opener got: $opened_line"

finish_test "child environment checks"
