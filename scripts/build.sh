#!/usr/bin/env bash
# Builds one preset (release by default) after installing what the build needs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
bash scripts/install-deps.sh
bash scripts/page-deps.sh
source scripts/node-env.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
