#!/bin/bash
# The installed launcher: `cmake --install` into a temporary prefix lays out the launcher, its
# resource folder with the overlay font, a desktop entry that desktop-file-validate accepts and
# the icon it names, the manual page that man reads without a warning; the installed launcher, started under Xvfb, logs the font from its resource
# folder on its start-up line. The launcher in the build tree finds the staged copy of the same
# folder beside its bin/ the same way. The list of installed files that the installation keeps
# names all of them.
#
#   xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.out" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.out")"

for file in bin/quorvan-launcher lib/quorvan-launcher/fonts/Archivo-Variable.ttf \
  lib/quorvan-launcher/fonts/OFL.txt share/applications/quorvan-launcher.desktop \
  share/icons/hicolor/scalable/apps/quorvan-launcher.svg share/man/man1/quorvan-launcher.1.gz; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/quorvan-launcher" ] || fail "the installed launcher is not executable"

desktop=$prefix/share/applications/quorvan-launcher.desktop
if [ -f "$desktop" ]; then
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed: $report"
  [ -z "$report" ] || fail "desktop-file-validate reports: $report"
  grep -qx 'Exec=quorvan-launcher' "$desktop" || fail "Exec does not name the launcher"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
fi

manual=$prefix/share/man/man1/quorvan-launcher.1.gz
if [ -f "$manual" ]; then
  report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 > /dev/null) ||
    fail "man failed on the manual page: $report"
  [ -z "$report" ] || fail "man warns on the manual page: $report"
fi

# started_with_font LAUNCHER DATA: starts a launcher on the data folder DATA, waits for its
# start-up line that names the font and stops it by its pid; sets $line to that line.
font_logged_or_ended() { has_line "$data/logs/launcher.log" ' font=' || app_ended; }
started_with_font() {
  data=$2
  start_launcher "$(basename "$data")" "$data" "$1"
  wait_until 60 font_logged_or_ended
  stop_app
  line=$(grep ' font=' "$data/logs/launcher.log" 2> /dev/null | head -n 1)
}

started_with_font "$prefix/bin/quorvan-launcher" "$work/installed-data"
want="font=Some(\"$prefix/lib/quorvan-launcher/fonts/Archivo-Variable.ttf\")"
[[ "$line" == *" $want"* ]] || fail "installed launcher: wanted $want in: ${line:-no start-up line}"

started_with_font "$build/bin/quorvan-launcher" "$work/build-data"
want="font=Some(\"$build/lib/quorvan-launcher/fonts/Archivo-Variable.ttf\")"
[[ "$line" == *" $want"* ]] || fail "launcher in the build tree: wanted $want in: ${line:-no start-up line}"

# The README's removal of a per-user installation: the list the installation keeps names every
# file it holds, so removing those and the resource folder leaves no file behind.
list=$prefix/lib/quorvan-launcher/installed-files
if [ -f "$list" ]; then
  xargs -d '\n' rm -f -- < "$list" && rm -r "$prefix/lib/quorvan-launcher"
  left=$(find "$prefix" -type f)
  [ -z "$left" ] || fail "left after removing the listed files: $left"
else
  fail "no list of the installed files: $list"
fi

finish_test "install checks"
