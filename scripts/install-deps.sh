#!/usr/bin/env bash
# Installs the Debian packages that building and running the launcher needs; with --tests, also
# those that only the tests need. Installs only what is missing; safe to run again.
#   bash scripts/install-deps.sh           scripts/run.sh and scripts/build.sh
#   bash scripts/install-deps.sh --tests   scripts/test.sh
#   bash scripts/install-deps.sh --fonts   apps/launcher/scripts/glyph-font.py (remaking the page's
#                                          glyph font, which the repository keeps made)
set -euo pipefail

# Building the launcher and its page: the compiler and build tools, the libraries it links, woff2
# (the page build converts its font with woff2_decompress) and Node for the page's build tools.
run_packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libcurl4-openssl-dev libssl-dev libzstd-dev libzip-dev
  libpugixml-dev libminiupnpc-dev libbrotli-dev libfmt-dev woff2
  nodejs
)

# The tests alone: test libraries, the format and shell script checkers, the fuzz and sanitizer
# toolchains (clang 16, lld), the fixture generators' Python and tools, the window tests' X server,
# screenshot and clipboard tools (xclip reads what a test copied from a dialog), the session bus
# that a second start of the launcher meets the first over (dbus-run-session), the browsers the
# page is tested in (Chromium, WebKitGTK through WebKitWebDriver), man (the installed manual page is read without a warning), the Italian
# locale's messages, the network namespaces' UPnP router and strace (the lock failures of a network
# file system, injected into qv-dev).
test_packages=(
  git clang-format shellcheck
  nlohmann-json3-dev libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev lld
  python3 python3-cryptography python3-zstandard zstd brotli openssl
  xvfb xauth xdotool xclip imagemagick desktop-file-utils dbus-daemon
  chromium webkit2gtk-driver man-db
  locales libc-l10n
  iproute2 nftables miniupnpd-nftables
  strace
)

# Remaking the page's glyph font alone: the font tools and the Noto CJK faces it is cut from.
font_packages=(
  python3-fonttools python3-brotli fonts-noto-cjk
)

tests=0
fonts=0
case ${1:-} in
  '') ;;
  --tests) tests=1 ;;
  --fonts) fonts=1 ;;
  *)
    echo "usage: install-deps.sh [--tests | --fonts]" >&2
    exit 2
    ;;
esac

packages=("${run_packages[@]}")
((tests)) && packages+=("${test_packages[@]}")
((fonts)) && packages+=("${font_packages[@]}")

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# One query for every package: when all are installed, as on every run but the first, this is
# nearly the whole cost of the script. A package dpkg has never seen is missing from its answer.
declare -A installed
while read -r name status; do
  [[ $status != installed ]] || installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2> /dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n ${installed[$p]:-} ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian ships npm as a package of its own; a Node from elsewhere may bring its own npm, and then
# Debian's is neither needed nor installable beside it.
if ! command -v npm > /dev/null; then
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
fi

# Tests check that error texts stay English under an Italian locale, whose system messages
# (libc-l10n) would otherwise leak into them.
if ((tests)) && ! locale -a 2> /dev/null | grep -qi '^it_IT\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *it_IT.UTF-8 UTF-8/it_IT.UTF-8 UTF-8/' /etc/locale.gen
  "${sudo_cmd[@]}" locale-gen > /dev/null
fi
