#!/usr/bin/env bash
# Installs the page project's build and test tools (npm ci) when node_modules is missing or
# older than package-lock.json. The launcher itself needs no Node at run time.
set -euo pipefail
source "$(dirname "$0")/node-env.sh"
cd "$(dirname "$0")/../apps/launcher"
stamp=node_modules/.package-lock.json
if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
