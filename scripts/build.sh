#!/usr/bin/env bash
# Builds the launcher of one preset (release by default) after installing what building it needs:
# the launcher, its page and the page embedder, no test program.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/install-deps.sh
# The build installs the page's tools itself (npm ci, once per lock file) with this Node.
source scripts/node-env.sh
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target quorvan-launcher
