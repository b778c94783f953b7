#!/usr/bin/env bash
# Installs the page project's build and test tools (npm ci) when node_modules is missing or
# older than package-lock.json. The launcher itself needs no Node at run time.
set -euo pipefail
cd "$(dirname "$0")/../apps/launcher"
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)'; then
  echo "the page needs Node 20.19 or newer; found $(node --version)" >&2
  exit 1
fi
stamp=node_modules/.package-lock.json
if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
