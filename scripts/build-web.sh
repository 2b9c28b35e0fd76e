#!/usr/bin/env bash
# Builds the browser's page into build-web/web/ with Debian's emscripten. Her sheets and tune come
# from the native build (build/, made here when it lacks them): the browser build cannot run the
# tools that draw and pack them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# Debian's node does not look in Debian's own module directory, where emscripten's acorn lies.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=${CHIBI_JOBS:-$(nproc)}

if [ ! -f "build/share/chibisaver/drive_c/Program Files/kumorine2/SSaver/tgd/8bit/mofcb.tgd" ] ||
   [ ! -x build/bin/chibisaver-record ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$jobs" --target chibi_assets chibisaver-record
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DCHIBI_WERROR=ON \
  -DCHIBI_NATIVE_BUILD="$top/build" >/dev/null
cmake --build build-web -j "$jobs"
