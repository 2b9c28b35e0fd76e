#!/usr/bin/env bash
# Builds chibisaver for Linux and runs every test. Installs what it needs first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh --windows

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The Windows build and its tests under Wine, when they are part of the tree.
if [ -x scripts/test-windows.sh ]; then
  scripts/test-windows.sh
fi
