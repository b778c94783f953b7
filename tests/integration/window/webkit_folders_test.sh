#!/bin/bash
# Where WebKit keeps its files: for a data folder with a plain name and for one whose name is not
# UTF-8 (reached through XDG_DATA_HOME, as QUORVAN_DATA_DIR takes UTF-8 only), the launcher is
# started in an empty working folder, opens its page, saves its settings and ends on SIGTERM with
# status 0. The working folder stays empty, and every folder WebKit made lies in the data folder;
# with the plain name WebKit's cache and data folders are there.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" webkit_folders_test.sh LAUNCHER
set -u
launcher=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

# The names WebKit gives the folders it makes in its cache and data folders.
webkit_names=(-name WebKitCache -o -name CacheStorage -o -name mediakeys -o -name storage
  -o -name 'hsts-storage.sqlite')

for case in plain not-utf8; do
  xdg=$work/plain-name
  [ "$case" = not-utf8 ] && xdg=$work/$'\xff\xfe'
  data=$xdg/quorvan
  cwd=$work/cwd-$case
  mkdir -p "$xdg" "$cwd"
  cd "$cwd" || exit 1
  start_app "$case" env -u QUORVAN_DATA_DIR XDG_DATA_HOME="$xdg" G_DEBUG=fatal-criticals \
    "$launcher"
  cd "$work" || exit 1
  wait_for_window || fail "$case: no window: $(cat "$work/$case.err")"
  wait_until 60 test -f "$data/settings.json" || fail "$case: the page saved no settings"
  if [ "$case" = plain ]; then
    # WebKit makes its folders as its processes start, shortly after the page asked for its files.
    wait_until 30 test -d "$data/webkit/cache/WebKitCache" ||
      fail "$case: no WebKit cache in the data folder"
    wait_until 30 test -d "$data/webkit/data/storage" || fail "$case: no WebKit data in the data folder"
  fi
  stop_app
  [ "$app_status" = 0 ] || fail "$case: ended with status $app_status: $(cat "$work/$case.err")"

  written=$(ls -A "$cwd")
  [ -z "$written" ] || fail "$case: written into the working folder: $written"
  outside=$(find "$work" -path "$data" -prune -o \( "${webkit_names[@]}" \) -print)
  [ -z "$outside" ] || fail "$case: WebKit's files outside the data folder: $outside"
  rm -rf "$xdg" "$cwd"
done

finish_test "WebKit folder checks"
