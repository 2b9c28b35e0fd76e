#!/usr/bin/env bash
# The browser build's figures beside the native build's (web/test/figures.mjs says which):
# scripts/web-figures.sh [SECONDS per CPU measurement, 10] [ROUNDS of the CPU measurements, 3].
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${CHIBI_JOBS:-$(nproc)}
scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target chibisaver chibi_assets chibisaver-record
CHIBI_JOBS=$jobs scripts/build-web.sh >/dev/null
(cd web/test && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
node web/test/figures.mjs "$top/build-web/web" "$top/build" "${1:-10}" "${2:-3}"
