#!/bin/bash
# A refused start's dialog fits the smallest screen the window takes, 1024x640, whatever the
# length of its text: a start on a data folder whose path is too long (4096 bytes, in English) or
# too long for the folders made in it (4083 bytes, in Italian) shows a dialog whose window lies
# within the screen, whose heading and text copy whole (the whole path with them), and whose
# button, clicked with the pointer, ends the start with status 1, no folder made.
#
#   xvfb-run -a -s "-screen 0 1024x640x24 -noreset" small_screen_dialog_test.sh LAUNCHER
set -u
launcher=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/common.sh"
begin_test
unset LC_ALL LC_MESSAGES

read -r screen_width screen_height < <(xdotool getdisplaygeometry)
[ "$screen_width" = 1024 ] && [ "$screen_height" = 640 ] ||
  fail "the screen is ${screen_width}x$screen_height, not 1024x640"

# path_of_length DIR LENGTH: a path of LENGTH bytes below DIR, of names of 200 bytes at most.
path_of_length() {
  local path=$1 length=$2 room size
  while [ $((${#path} + 2)) -le "$length" ]; do
    room=$((length - ${#path} - 1))
    # A name never leaves room for a "/" alone.
    size=$room
    [ "$room" -le 200 ] || size=200
    [ "$room" != 201 ] || size=199
    path=$path/$(printf '%*s' "$size" '' | tr ' ' x)
  done
  printf '%s' "$path"
}

folders=$work/folders
mkdir -p "$folders/d1"
mkdir -p "$work/runtime"

# refused_on_a_small_screen CASE LANG DATA HEADING MESSAGE: a start without a session bus under
# LANG, on the data folder DATA, prints MESSAGE and shows it under HEADING in a dialog that lies
# within the screen, and a click on the dialog's button ends it with status 1, no folder made.
refused_on_a_small_screen() {
  local case=$1 lang=$2 data=$3 heading=$4 message=$5 before X Y WIDTH HEIGHT
  [ "${#data}" = "${case%% *}" ] || fail "$case: the data folder's path has ${#data} bytes"
  before=$(find "$folders" | sort)
  start_app "$case" env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime" LANG="$lang" \
    QUORVAN_DATA_DIR="$data" "$launcher"
  wait_for_window || {
    fail "$case: no dialog: $(cat "$work/$case.err")"
    return
  }
  grep -qxF "$message" "$work/$case.err" || fail "$case: stderr $(cat "$work/$case.err")"
  eval "$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9-]+$')"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_width" ] &&
    [ $((Y + HEIGHT)) -le "$screen_height" ] ||
    fail "$case: the dialog, ${WIDTH}x$HEIGHT at $X,$Y, leaves the screen"
  dialog_says "$wid" "$heading" "$message" || fail "$case: the dialog does not give its whole text"
  # GTK's message box lays its buttons out in a row across its foot, which its one button fills.
  xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT - 8)) click 1
  if wait_for_exit 30; then
    [ "$app_status" = 1 ] || fail "$case: ended with status $app_status"
  else
    fail "$case: a click on the dialog's button did not end the start"
  fi
  [ "$(find "$folders" | sort)" = "$before" ] ||
    fail "$case: folders were made: $(find "$folders" -newer "$work/runtime" | head -n 3)"
  stop_app
}

data=$(path_of_length "$folders/d1/d2" 4096)
refused_on_a_small_screen "4096 bytes" C.UTF-8 "$data" "Quorvan cannot start" \
  "The folder $data cannot be created: its path is too long (4096 bytes, more than the 4095 the system allows)."
data=$(path_of_length "$folders/d1/d2" 4083)
refused_on_a_small_screen "4083 bytes, in Italian" it_IT.UTF-8 "$data" "Quorvan non può avviarsi" \
  "La cartella dati $data non si può usare: il suo percorso è troppo lungo (4083 byte). Le cartelle e i file che Quorvan vi crea supererebbero i 4095 byte consentiti dal sistema; il percorso della cartella dati può avere al massimo 4079 byte."

finish_test "a refused start's dialog on a small screen"
