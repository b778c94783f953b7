# Sourced by the window tests' scripts, outside and inside their Xvfb sessions.

# Starts a test: $work, a temporary folder removed at exit, with its own HOME in it, and fail,
# which reports a failure and counts it in $failures.
begin_test() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home
  mkdir -p "$HOME"
  failures=0
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Prints the id of the launcher's visible window once it is there (nothing after 30 s).
wait_for_window() {
  local wid=
  for _ in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name '^Quorvan$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  echo "$wid"
}

# settled_shot OUT [UNLIKE] takes screenshots of the whole display
# until two in a row, 0.2 s apart, are the same (and differ from the file UNLIKE when given) and
# keeps that one as OUT; after 15 s it keeps the last one and fails. The page is then drawn and
# still, whatever the machine's speed.
settled_shot() {
  local out=$1 unlike=${2:-} last next
  last=$(mktemp --suffix=.png) next=$(mktemp --suffix=.png)
  local until=$((SECONDS + 15))
  import -window root "$last"
  while [ $SECONDS -lt $until ]; do
    sleep 0.2
    import -window root "$next"
    if cmp -s "$next" "$last" && { [ -z "$unlike" ] || ! cmp -s "$next" "$unlike"; }; then
      mv "$next" "$out"
      rm -f "$last"
      return 0
    fi
    mv "$next" "$last"
  done
  mv "$last" "$out"
  return 1
}
