#!/usr/bin/env bash
# The browser build's tests (part of scripts/test.sh): builds the page with emscripten, installs
# puppeteer-core as its lock file pins it (no browser comes with it: the tests drive Debian's
# chromium, or the one CHROMIUM names), and runs web/test/test-web.mjs against the native build's
# recorder and settings dialog.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${CHIBI_JOBS:-$(nproc)}

scripts/install-deps.sh --test
# The native build's recorder and the oracle of the stored settings; test.sh has made the rest.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_TESTS=ON >/dev/null
cmake --build build -j "$jobs" --target chibi_assets chibisaver-record chibisaver-web-oracle
CHIBI_JOBS=$jobs scripts/build-web.sh

# Only what the lock file names, from the registry, without running any package's scripts.
(cd web/test && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
node web/test/test-web.mjs "$top/build-web/web" "$top/build"
