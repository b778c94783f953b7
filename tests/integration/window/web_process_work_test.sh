#!/bin/bash
# Work that runs in the backend outlives the page's web process, and the page that comes back shows
# it. The launcher's WebKitWebProcess (its child) is killed with SIGKILL:
# 1. while a preparation for the Native engine, started from the wizard by the keyboard, is held
#    at its recompilation (the stand-in setup tool waits for a file): the new page shows the same
#    screen, the wizard's last step with the steps as far as they came; once the tool goes on it
#    shows the result with "Go to the start line" focused, so Return finishes the setup;
# 2. while the online engine's download, started from the System page's Ryujinx Corvalis card, is
#    held halfway by a server on 127.0.0.1: the new page opens on the System page with that card's
#    progress bar in view; once the server goes on, the card's progress makes way for its result
#    and the engine is installed. Before it, in the same window, a first download that the server
#    cuts off fails while the page is gone: the new page tells the failure by its toast, and the
#    page loaded after that one does not tell it again;
# 3. after a preparation for the Emulator engine has ended: a failure shown by the page is shown
#    again by the new one; then, after the way back, a success whose done event goes out while
#    the page is gone (held before it by the launcher's test build until the page can take in
#    nothing more) is shown by the new page as "All set", again by the page after it, and Return
#    there finishes the setup.
# Then the launcher ends while the Native preparation's setup tool runs (held at its recompilation,
# with a grandchild it started in its process group), and the tool and its grandchild end with it:
# 4. through the page's close button;
# 5. through the dialog that gives the page up after its fourth end (Return on it).
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" web_process_work_test.sh LAUNCHER QV_STANDIN \
#     LOCAL_RELEASE_LAUNCHER PYTHON
set -u
launcher=$1
standin=$(realpath "$2")
release_launcher=$3
python=$4
here=$(dirname "$(realpath "$0")")
fixtures=$here/../../fixtures
source "$here/common.sh"
begin_test
server_pid=
trap 'stop_app; [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null; rm -rf "$work"' EXIT

page_saved() { has_line "$data/settings.json" '"audio"'; }

# reloaded CASE: the launcher log says that the page is loaded again, and the new page has talked to
# the backend: the settings file, removed before the kill, is written again by its first autosave,
# which comes once it knows what runs.
reloaded() {
  wait_until 60 has_line "$data/logs/launcher.log" 'page: the web process crashed; loading the page again' ||
    fail "$1: the launcher log has no line for the end: $(grep 'page:' "$data/logs/launcher.log")"
  wait_until 60 page_saved || fail "$1: no new page talked to the backend"
}

# Pixels of FILE in the red of a progress bar's kerb (--cordolo-b), which nothing else on the System
# page has.
kerb_pixels() {
  convert "$1" -fuzz 4% -fill black +opaque '#e0362c' -fill white -opaque '#e0362c' \
    -format '%[fx:round(mean*w*h)]' info:
}

# Pixels of FILE in the red of an error toast's edge (--rosso).
rosso_pixels() {
  convert "$1" -fuzz 4% -fill black +opaque '#ff3b30' -fill white -opaque '#ff3b30' \
    -format '%[fx:round(mean*w*h)]' info:
}

# loaded_again N: the launcher log says N times, or more, that the page is loaded again.
loaded_again() {
  [ "$(grep -c 'page: the web process crashed; loading the page again' "$data/logs/launcher.log" 2> /dev/null)" -ge "$1" ]
}

# reloaded_times CASE N: the page has been loaded again for the Nth time, and the new page has
# talked to the backend (the settings file, removed before the end, is written again).
reloaded_times() {
  wait_until 60 loaded_again "$2" || fail "$1: the launcher log has no line for end $2"
  wait_until 60 page_saved || fail "$1: no new page talked to the backend"
}

# The launcher's test build (local_release_launcher) holds a preparation or an installation
# between its own work and its done event while HOLD/hold exists, says so with HOLD/reached, and
# creates HOLD/ended right before that event goes out.
arm_hold() {
  mkdir -p "$1"
  rm -f "$1/ended"
  touch "$1/hold"
}

# end_page_before_done CASE HOLD: once the work is held before its done event, the page's web
# process is stopped, so it takes in nothing more; the work is let go, and once its done event is
# out, the stopped process is killed: the event reached no page. The settings file goes first, so
# that reloaded_times sees the new page.
end_page_before_done() {
  local case=$1 hold=$2 pid
  wait_until 120 test -e "$hold/reached" || fail "$case: the work was not held before its end"
  pid=$(web_process)
  [ -n "$pid" ] || {
    fail "$case: the launcher has no web process"
    return
  }
  kill -STOP "$pid"
  rm -f "$data/settings.json"
  rm "$hold/hold"
  wait_until 60 test -e "$hold/ended" || fail "$case: the work did not end"
  kill -KILL "$pid"
  wait_until 60 gone "$pid" || fail "$case: the web process $pid did not end"
}

# toast_shows BASE: the screen shows more of an error toast's red edge than the picture BASE.
toast_shows() {
  import -window root "$work/toast.png" &&
    [ "$(rosso_pixels "$work/toast.png")" -gt "$(rosso_pixels "$1")" ]
}

close_window() {
  click_close_button
  wait_for_exit 60 || fail "$1: the close button did not end the launcher"
  stop_app
  [ "$app_status" = 0 ] || fail "$1: the launcher ended with status $app_status: $(cat "$work/$1.err")"
}

# 2a. Called from the Play page of case 2's window: the first download, cut off by the server, fails
# while the page is gone. The new page tells the failure by its toast, wherever it opens (here on
# Play, where it opens with the setup done), and has the backend forget it: the page loaded after
# it, while that toast still shows, opens on Play as the first page did, without it.
installation_fails_unseen() {
  arm_hold "$work/hold-install"
  touch "$work/cut"
  press_keys install failing Prior Down Down Down Down
  xdotool key Return
  end_page_before_done install-failing "$work/hold-install"
  [ -e "$work/cut" ] && fail "install-failing: the download was not cut off"
  reloaded_times install-failing 1
  wait_until 60 toast_shows "$work/play.png" || fail "install-failing: the new page did not tell the failure"
  rm "$data/settings.json"
  kill_page install-told
  reloaded_times install-told 2
  settled_shot "$work/told.png" || fail "install-told: the page did not settle"
  cmp -s "$work/told.png" "$work/play.png" ||
    fail "install-told: the page loaded after the failure was told does not open as the first one"
  [ -e "$data/engines/online/v1.10.6/Ryujinx" ] && fail "install-failing: the engine was installed"
  screen=$work/play.png
}

# 1. A preparation. The user's files: a base game and its 4.0.1 update as plain packages (the
# preparation places them as they are), complete keys and a firmware zip, all saved in the settings
# of a setup not done yet, with the Native engine chosen and its runtime where QUORVAN_NATIVE_DIR
# says.
made=$work/made
"$python" "$fixtures/pkggen/pkggen.py" packages "$made/packages" > /dev/null &&
  "$python" "$fixtures/pkggen/pkggen.py" keys "$made/keys" > /dev/null &&
  "$python" "$fixtures/zipgen/zipgen.py" "$made/Firmware 17.0.1.zip" --deflate Firmware/a.nca=first \
    Firmware/sub/b.cnmt.nca=meta > /dev/null || fail "fixtures: the generators failed"
mkdir -p "$made/game"
cp "$made/packages/cnmt-version-0.nsp" "$made/game/Base.nsp"
cp "$made/packages/cnmt-update-401.nsp" "$made/game/Update.nsp"
# native_runtime DIR LINE...: the Native runtime in DIR, the stand-in as its engine and as its
# setup tool, which runs the script LINEs.
native_runtime() {
  local dir=$1
  shift
  mkdir -p "$dir/engine"
  ln -s "$standin" "$dir/engine/mk8d-engine"
  echo 0.2.4 > "$dir/engine/ENGINE_VERSION"
  ln -s "$standin" "$dir/lumenforge-setup"
  printf '%s\n' "$@" > "$dir/lumenforge-setup.script"
}
# native_settings DATA: a data folder whose settings hold the user's files, the setup not done and
# the Native engine chosen.
native_settings() {
  mkdir -p "$1"
  cat > "$1/settings.json" << JSON
{ "version": 1, "setupDone": false, "engine": "native", "ui": { "language": "en" },
  "paths": { "gameFolder": "$made/game", "prodKeys": "$made/keys/complete/prod.keys",
             "firmware": "$made/Firmware 17.0.1.zip" } }
JSON
}
runtime=$work/runtime
native_runtime "$runtime" 'out PROGRESS 400 Translating modules' 'touch reached' 'wait-file go' \
  'build 0.2.4 4.0.1'
data=$work/prepare
native_settings "$data"

start_app prepare env QUORVAN_DATA_DIR="$data" QUORVAN_NATIVE_DIR="$runtime" "$launcher"
wait_for_window || fail "prepare: no window: $(cat "$work/prepare.err")"
wait_until 60 page_saved || fail "prepare: the page saved no settings"
xdotool windowfocus --sync "$wid"
settled_shot "$work/welcome.png" || fail "prepare: the wizard did not settle"
screen=$work/welcome.png
# The wizard opens with the language choice focused, and Down reaches the main button. On the next
# two steps Down goes from the step's first control to Back, and Right to the main button; on the
# engine step Down goes from the Emulator card straight to it. The saved files are inspected by
# themselves, and the Native engine is the saved choice.
press_keys prepare welcome-next Down Return
press_keys prepare game-next Down Right Return
press_keys prepare keys-next Down Right Return
press_keys prepare engine-prepare Down
xdotool key Return
wait_until 120 test -e "$runtime/reached" || fail "prepare: the preparation did not reach the recompilation"
settled_shot "$work/preparing.png" "$work/engine-prepare.png" || fail "prepare: the preparation did not show"
rm "$data/settings.json"
kill_page prepare
reloaded prepare
settled_shot "$work/preparing-again.png" "$work/welcome.png" || fail "prepare: the new page did not settle"
cmp -s "$work/preparing.png" "$work/preparing-again.png" ||
  fail "prepare: the new page does not show the preparation as the gone one did"
[ -e "$runtime/go" ] && fail "prepare: the preparation ended early"
grep -q '"setupDone": false' "$data/settings.json" || fail "prepare: settings $(head -c 300 "$data/settings.json")"
touch "$runtime/go"
settled_shot "$work/prepared.png" "$work/preparing-again.png" || fail "prepare: the result did not show"
# "Go to the start line" has the focus: Return finishes the setup, which the autosave stores.
xdotool key Return
wait_until 60 has_line "$data/settings.json" '"setupDone": true' ||
  fail "prepare: Return did not finish the setup: $(head -c 300 "$data/settings.json")"
close_window prepare
[ "$(grep -c '"argsOk":true' "$runtime/lumenforge-setup.record")" = 1 ] ||
  fail "prepare: the setup tool ran $(wc -l < "$runtime/lumenforge-setup.record") times"

# 2. An installation. The online engine's release: an archive with its Ryujinx and some filler,
# served by a server on 127.0.0.1 that sends the first half in pieces over a few seconds (so the
# download reports its progress), says so in a file, and waits for another file before the rest.
release=$work/release
mkdir -p "$release/publish"
printf '#!/bin/sh\nexit 0\n' > "$release/publish/Ryujinx"
chmod +x "$release/publish/Ryujinx"
head -c 4000000 /dev/urandom > "$release/publish/filler"
tar -czf "$work/Corvalis.tar.gz" -C "$release" publish
size=$(stat -c %s "$work/Corvalis.tar.gz")
sha=$(sha256sum "$work/Corvalis.tar.gz" | cut -d' ' -f1)
cat > "$work/server.py" << 'PY'
import http.server, os, sys, threading, time
archive, port_file, half_file, go_file, cut_file = sys.argv[1:6]
deadline = time.monotonic() + 540
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        data = open(archive, "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        half = len(data) // 2
        piece = half // 20
        # A request while the cut file exists ends after the first half: the download fails.
        cut = os.path.exists(cut_file)
        if cut:
            os.remove(cut_file)
        for start in range(0, half, piece):
            self.wfile.write(data[start:min(start + piece, half)])
            self.wfile.flush()
            time.sleep(0.15)
        if cut:
            return
        open(half_file, "w").close()
        while not os.path.exists(go_file) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.wfile.write(data[half:])
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
threading.Thread(target=server.serve_forever, daemon=True).start()
while time.monotonic() < deadline:
    time.sleep(1)
PY
"$python" "$work/server.py" "$work/Corvalis.tar.gz" "$work/port" "$work/half" "$work/go" "$work/cut" &
server_pid=$!
wait_until 60 test -s "$work/port" || fail "install: the server did not start"
url=http://127.0.0.1:$(cat "$work/port")/Corvalis.tar.gz

data=$work/install
prepared_data "$data" '{ "version": 1, "setupDone": true, "engine": "compat", "ui": { "language": "en" } }'
start_app install env QUORVAN_DATA_DIR="$data" "$release_launcher" "$url" "$size" "$sha" "$work/hold-install"
wait_for_window || fail "install: no window: $(cat "$work/install.err")"
wait_until 60 page_saved || fail "install: the page saved no settings"
xdotool windowfocus --sync "$wid"
settled_shot "$work/play.png" || fail "install: the page did not settle"
screen=$work/play.png
installation_fails_unseen
# Page Up opens the System page from Play; Down goes from its entry in the tower to the engines'
# buttons and on past them to the Ryujinx Corvalis card's Download.
press_keys install system Prior Down Down Down Down
[ "$(kerb_pixels "$work/system.png")" -eq 0 ] || fail "install: a progress bar shows before any installation"
xdotool key Return
wait_until 120 test -e "$work/half" || fail "install: the download did not reach its half"
# The card's button goes off; its progress shows below it, out of this view.
settled_shot "$work/installing.png" "$work/system.png" || fail "install: the installation did not show"
rm "$data/settings.json"
kill_page install
reloaded install
settled_shot "$work/installing-again.png" "$work/play.png" || fail "install: the new page did not settle"
[ "$(kerb_pixels "$work/installing-again.png")" -gt 0 ] ||
  fail "install: the new page shows no installation in progress"
[ -e "$data/engines/online/v1.10.6/Ryujinx" ] && fail "install: the installation ended early"
touch "$work/go"
wait_until 120 test -f "$data/engines/online/v1.10.6/Ryujinx" || fail "install: the engine was not installed"
settled_shot "$work/installed.png" "$work/installing-again.png" || fail "install: the result did not show"
[ "$(kerb_pixels "$work/installed.png")" -eq 0 ] || fail "install: the card still shows its progress"
close_window install

# 3. The end of a preparation for the Emulator engine, in the launcher's test build, which holds it
# before its done event on request. The keys are copied to a folder of their own, so that they
# can be taken away for a failing run.
data=$work/ends
hold=$work/hold-ends
mkdir -p "$data" "$work/ends-keys"
cp "$made/keys/complete/"* "$work/ends-keys/"
cat > "$data/settings.json" << JSON
{ "version": 1, "setupDone": false, "engine": "compat", "ui": { "language": "en" },
  "paths": { "gameFolder": "$made/game", "prodKeys": "$work/ends-keys/prod.keys",
             "firmware": "$made/Firmware 17.0.1.zip" } }
JSON
start_app ends env QUORVAN_DATA_DIR="$data" "$release_launcher" "$url" "$size" "$sha" "$hold"
wait_for_window || fail "ends: no window: $(cat "$work/ends.err")"
wait_until 60 page_saved || fail "ends: the page saved no settings"
xdotool windowfocus --sync "$wid"
settled_shot "$work/ends-welcome.png" || fail "ends: the wizard did not settle"
screen=$work/ends-welcome.png
# As in case 1; the Emulator engine is the saved choice.
press_keys ends ends-game Down Return
press_keys ends ends-keys Down Right Return
press_keys ends ends-engine Down Right Return
press_keys ends ends-prepare Down
# The keys are gone when the preparation copies them: it fails at its first step. The page shows
# its end; Down gives the focus to "Try again", as it would on a page that opened on that end.
mv "$work/ends-keys/prod.keys" "$work/ends-keys/prod.keys.away"
arm_hold "$hold"
xdotool key Return
wait_until 120 test -e "$hold/reached" || fail "ends: the failing preparation did not reach its end"
settled_shot "$work/ends-running.png" "$work/ends-prepare.png" || fail "ends: the preparation did not show"
rm "$hold/hold"
settled_shot "$work/ends-failed.png" "$work/ends-running.png" || fail "ends: the failure did not show"
screen=$work/ends-failed.png
press_keys ends ends-failed-focus Down
# The keys are back before the new page's wizard reads them again, as it does when it is shown.
mv "$work/ends-keys/prod.keys.away" "$work/ends-keys/prod.keys"
rm "$data/settings.json"
kill_page ends-failed
reloaded_times ends-failed 1
settled_shot "$work/ends-failed-again.png" "$work/ends-welcome.png" || fail "ends-failed: the new page did not settle"
cmp -s "$work/ends-failed-focus.png" "$work/ends-failed-again.png" ||
  fail "ends-failed: the new page does not show the failure as the gone one did"
# The way back leads to the engine step; the next run succeeds, and its done event goes out while
# the page is gone.
screen=$work/ends-failed-again.png
press_keys ends ends-back Escape
press_keys ends ends-prepare-again Down
arm_hold "$hold"
xdotool key Return
end_page_before_done ends-done "$hold"
reloaded_times ends-done 2
settled_shot "$work/ends-all-set.png" "$work/ends-prepare-again.png" || fail "ends-done: the new page did not settle"
rm "$data/settings.json"
kill_page ends-all-set
reloaded_times ends-all-set 3
settled_shot "$work/ends-all-set-again.png" "$work/ends-welcome.png" || fail "ends-all-set: the new page did not settle"
cmp -s "$work/ends-all-set.png" "$work/ends-all-set-again.png" ||
  fail "ends-all-set: the page loaded after the end does not show it as the one before"
grep -q '"setupDone": false' "$data/settings.json" || fail "ends: settings $(head -c 300 "$data/settings.json")"
# "Go to the start line" has the focus: Return finishes the setup, which the autosave stores.
xdotool key Return
wait_until 60 has_line "$data/settings.json" '"setupDone": true' ||
  fail "ends: Return did not finish the setup: $(head -c 300 "$data/settings.json")"
[ -f "$data/content/manifest.json" ] || fail "ends: the preparation wrote no manifest"
close_window ends

# The processes of the group GROUP that have not ended (a zombie that no one reaps does not count).
group_members() { ps -e -o pgid= -o pid= -o stat= | awk -v g="$1" '$1 == g && $3 !~ /^Z/ { print $2 }'; }
group_gone() { [ -z "$(group_members "$1")" ]; }

# prepare_in_tool CASE: a launcher on a data folder of its own (the user's files of case 1, the
# setup not done, the Native engine chosen) starts the preparation from its wizard by the keyboard;
# its setup tool, in a runtime of the case's own, starts a grandchild that lives ten minutes and
# then waits for a file that never comes. Sets $tool_group to the tool's process group once the
# tool has got there with its grandchild beside it.
prepare_in_tool() {
  local name=$1
  local tool_runtime=$work/$name-runtime
  tool_group=
  native_runtime "$tool_runtime" 'grandchild 600000' 'out PROGRESS 400 Translating modules' \
    'touch reached' 'wait-file never'
  data=$work/$name
  native_settings "$data"
  start_app "$name" env QUORVAN_DATA_DIR="$data" QUORVAN_NATIVE_DIR="$tool_runtime" "$launcher"
  wait_for_window || fail "$name: no window: $(cat "$work/$name.err")"
  wait_until 60 page_saved || fail "$name: the page saved no settings"
  xdotool windowfocus --sync "$wid"
  settled_shot "$work/$name-welcome.png" || fail "$name: the wizard did not settle"
  screen=$work/$name-welcome.png
  # The keys of case 1, from the language choice to the button that prepares the game.
  press_keys "$name" "$name-welcome-next" Down Return
  press_keys "$name" "$name-game-next" Down Right Return
  press_keys "$name" "$name-keys-next" Down Right Return
  press_keys "$name" "$name-engine-prepare" Down
  xdotool key Return
  wait_until 120 test -e "$tool_runtime/reached" || {
    fail "$name: the preparation did not reach the recompilation"
    return 1
  }
  tool_group=$(grep -o '"pgid":[0-9]*' "$tool_runtime/lumenforge-setup.record" | head -n 1 | cut -d: -f2)
  [ "$(group_members "$tool_group" | wc -l)" -ge 2 ] ||
    fail "$name: the setup tool's group is not the tool and its grandchild: $(group_members "$tool_group" | xargs)"
}

# tool_ended CASE: the launcher has ended with status 0 and, within a generous limit, so has every
# process of the setup tool's group; whatever is left is killed, so no test leaves it running.
tool_ended() {
  [ "$app_status" = 0 ] || fail "$1: the launcher ended with status $app_status: $(tail -n 5 "$work/$1.err")"
  [ -n "$tool_group" ] || return
  wait_until 60 group_gone "$tool_group" || {
    fail "$1: the setup tool's group outlived the launcher: $(group_members "$tool_group" | xargs)"
    kill -KILL -- "-$tool_group" 2> /dev/null
  }
}

# 4. The close button.
if prepare_in_tool closing; then
  click_close_button
  wait_for_exit 60 || fail "closing: the close button did not end the launcher"
  stop_app
  tool_ended closing
fi

# 5. The dialog that gives the page up: three ends that each load the page again (each awaited,
# so the four ends fall within the minute the window counts them in), then a fourth.
reloads_logged() {
  [ "$(grep -c 'loading the page again' "$data/logs/launcher.log")" -ge "$1" ]
}
if prepare_in_tool giving-up; then
  for end in 1 2 3; do
    rm "$data/settings.json"
    kill_page giving-up
    wait_until 60 reloads_logged "$end" || fail "giving-up: no new page after end $end"
    wait_until 60 page_saved || fail "giving-up: no new page talked to the backend after end $end"
  done
  kill_page giving-up
  wait_for_dialog Quorvan || fail "giving-up: no dialog after the fourth end"
  [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Return
  wait_for_exit 60 || fail "giving-up: Return on the dialog did not end the launcher"
  stop_app
  tool_ended giving-up
fi

finish_test "web process work checks"
