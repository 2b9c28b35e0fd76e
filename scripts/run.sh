#!/usr/bin/env bash
# Builds chibisaver and runs it: full screen on a display, or, without one, a short recording.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/chibisaver /s
fi
out="$top/build/chibisaver.gif"
build/bin/chibisaver-record --screen 640x400 --ticks 240 --girls 12 --girl-size 2 --speed 40 --gif "$out"
echo "No display here, so chibisaver made a recording instead: $out"
