#!/usr/bin/env bash
# Builds one preset (release by default) after installing what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/install-deps.sh
bash scripts/page-deps.sh
source scripts/node-env.sh
# An empty page folder: the build makes the page from apps/launcher, whatever the test command
# left in the cache.
cmake --preset "$preset" -DQV_BUILT_PAGE_DIR= >/dev/null
cmake --build --preset "$preset"
