#!/usr/bin/env bash
# Builds chibisaver and runs it: full screen on a display, or, without one, a short recording;
# with --web, the browser build's page on a local address.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# --web: the browser build, served on this machine only, on a port that is free.
if [ "${1:-}" = "--web" ]; then
  scripts/install-deps.sh
  scripts/build-web.sh
  echo "chibisaver in the browser: open the address below (Ctrl+C stops the server)"
  exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$top/build-web/web"
fi

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/chibisaver /s
fi
out="$top/build/chibisaver.gif"
build/bin/chibisaver-record --screen 640x400 --ticks 240 --girls 12 --girl-size 2 --speed 40 --gif "$out"
echo "No display here, so chibisaver made a recording instead: $out"
