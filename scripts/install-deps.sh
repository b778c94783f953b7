#!/usr/bin/env bash
# Installs every Debian package the launcher and its tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libzstd-dev libzip-dev
  libpugixml-dev libminiupnpc-dev libbrotli-dev brotli libfmt-dev woff2
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev lld
  python3 python3-cryptography python3-zstandard zstd openssl
  xvfb xauth xdotool imagemagick desktop-file-utils
  nodejs chromium
  locales libc-l10n
  iproute2 nftables miniupnpd-nftables
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Debian ships npm as a package of its own; a Node from elsewhere may bring its own npm, and then
# Debian's is neither needed nor installable beside it.
if ! command -v npm > /dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
fi

# Tests check that error texts stay English under an Italian locale, whose system messages
# (libc-l10n) would otherwise leak into them.
if ! locale -a 2>/dev/null | grep -qi '^it_IT\.utf-\?8$'; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" sed -i 's/^# *it_IT.UTF-8 UTF-8/it_IT.UTF-8 UTF-8/' /etc/locale.gen
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
