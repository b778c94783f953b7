#!/bin/bash
# bash bench/page_flood/run.sh [LINES...]: builds the page into build/page-bench and runs the page
# flood benchmark on it (see page_flood.mjs; QV_BENCH_RUNS sets the runs, default 3). Needs the
# page's packages (`npm ci` in apps/launcher) and Debian's chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
(cd "$root/apps/launcher" && npm run build --silent -- --outDir "$root/build/page-bench" --emptyOutDir --logLevel error)
exec node "$root/bench/page_flood/page_flood.mjs" "$root/build/page-bench" "$@"
