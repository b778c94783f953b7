# Sourced by the window tests: settled_shot OUT [UNLIKE] takes screenshots of the whole display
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
