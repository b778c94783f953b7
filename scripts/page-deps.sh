#!/usr/bin/env bash
# Installs the page project's build and test tools (npm ci) when node_modules is missing or
# older than package-lock.json. The launcher itself needs no Node at run time. The build runs it
# too (src/CMakeLists.txt), so that a new build folder leaves current tools alone: npm ci first
# empties node_modules, under any other npm command running from it at that moment.
#   bash scripts/page-deps.sh [PAGE_DIR]   PAGE_DIR defaults to apps/launcher
set -euo pipefail
source "$(dirname "$0")/node-env.sh"
cd "${1:-$(dirname "$0")/../apps/launcher}"
# npm writes node_modules/.package-lock.json on every install.
stamp=node_modules/.package-lock.json
if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
