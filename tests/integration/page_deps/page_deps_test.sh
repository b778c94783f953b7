#!/usr/bin/env bash
# When the page's tools (apps/launcher/node_modules) are installed again: only when they are
# missing or older than package-lock.json. npm ci empties node_modules first, under any npm
# command running from it at that moment, so current tools must be left alone.
#   1. scripts/page-deps.sh on a page folder, for each state of its node_modules.
#   2. `cmake --preset release` and a build of the tools' output in a new build folder (whose build
#      log does not hold the command yet) of a stand-in source tree: current tools keep the
#      same files (the inode of node_modules/.package-lock.json); a newer lock file installs.
# The npm on PATH is a stand-in that records its arguments and, for `ci`, writes node_modules
# anew as npm does; no real install runs and the real apps/launcher is never touched.
#   bash page_deps_test.sh SOURCE_ROOT CMAKE
set -uo pipefail
shopt -s nullglob
root=$(cd "${1:?usage: page_deps_test.sh SOURCE_ROOT CMAKE}" && pwd)
cmake=${2:?usage: page_deps_test.sh SOURCE_ROOT CMAKE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The stand-in npm and node (node-env.sh asks node for its version; any answer of 0 will do).
mkdir "$work/bin"
cat > "$work/bin/npm" << 'NPM'
#!/usr/bin/env bash
echo "$*" >> "$QV_NPM_CALLS"
if [[ $1 == ci ]]; then
  rm -rf node_modules && mkdir node_modules && cp package-lock.json node_modules/.package-lock.json
fi
NPM
printf '#!/bin/sh\nexit 0\n' > "$work/bin/node"
chmod +x "$work/bin/npm" "$work/bin/node"
export PATH="$work/bin:$PATH" QV_NPM_CALLS="$work/npm-calls"
# The real node_modules stays out of reach: only a stand-in tree's folder is ever named.
unset QV_BUNDLED_NODE

inode() { stat -c %i "$1/node_modules/.package-lock.json" 2> /dev/null || echo none; }
ci_calls() { grep -c '^ci' "$QV_NPM_CALLS" 2> /dev/null || true; }

# Sets a page folder's state: missing (no node_modules), stale (lock file newer), current.
set_state() {
  local page=$1 state=$2
  rm -rf "$page/node_modules"
  touch -d '2024-01-02 00:00' "$page/package-lock.json"
  case $state in
    missing) ;;
    stale)
      mkdir "$page/node_modules"
      touch -d '2024-01-01 00:00' "$page/node_modules/.package-lock.json"
      ;;
    current)
      mkdir "$page/node_modules"
      touch -d '2024-01-03 00:00' "$page/node_modules/.package-lock.json"
      ;;
  esac
}

# Expects `ci` to have run (installs=yes) or not, and then current tools in the folder.
check() {
  local what=$1 page=$2 installs=$3 inode_before=$4 calls_before=$5
  local calls=$(($(ci_calls) - calls_before))
  if [[ $installs == yes ]]; then
    ((calls == 1)) || fail "$what: npm ci ran $calls times, not once"
  else
    ((calls == 0)) || fail "$what: npm ci ran $calls times on current tools"
    [[ $(inode "$page") == "$inode_before" ]] ||
      fail "$what: node_modules/.package-lock.json was replaced"
  fi
  [[ -f $page/node_modules/.package-lock.json ]] || fail "$what: no node_modules/.package-lock.json"
}

# 1. The script alone.
page=$work/page
mkdir "$page" && echo '{}' > "$page/package-lock.json"
for case in "missing yes" "stale yes" "current no"; do
  read -r state installs <<< "$case"
  set_state "$page" "$state"
  before=$(inode "$page") calls=$(ci_calls)
  bash "$root/scripts/page-deps.sh" "$page" || fail "page-deps.sh, $state tools: exit status $?"
  check "page-deps.sh, $state tools" "$page" "$installs" "$before" "$calls"
done

# 2. A new build folder of a stand-in tree: the sources are links to the real ones, but for the
# page folder's lock file and node_modules, which are its own.
tree=$work/tree
mkdir -p "$tree/apps/launcher"
for entry in "$root"/* "$root"/.[!.]*; do
  case ${entry##*/} in apps | build | .git) ;; *) ln -s "$entry" "$tree/" ;; esac
done
for entry in "$root"/apps/launcher/* "$root"/apps/launcher/.[!.]*; do
  case ${entry##*/} in node_modules | package-lock.json) ;; *) ln -s "$entry" "$tree/apps/launcher/" ;; esac
done
page=$tree/apps/launcher
cp "$root/apps/launcher/package-lock.json" "$page/"
set_state "$page" current
modules=$page/node_modules/.package-lock.json
build() {
  (cd "$tree" && "$cmake" --build --preset release --target "$modules") > "$work/build.log" 2>&1 ||
    { fail "$1: the build failed" && cat "$work/build.log"; }
}
if (cd "$tree" && "$cmake" --preset release -DQV_TESTS=OFF -DQV_BENCH=OFF) > "$work/configure.log" 2>&1; then
  before=$(inode "$page") calls=$(ci_calls)
  build "new build folder, current tools"
  check "new build folder, current tools" "$page" no "$before" "$calls"
  touch "$page/package-lock.json"
  before=$(inode "$page") calls=$(ci_calls)
  build "newer lock file"
  check "newer lock file" "$page" yes "$before" "$calls"
else
  fail "cmake --preset release failed:"
  cat "$work/configure.log"
fi
exit "$status"
