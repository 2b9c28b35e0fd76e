#!/usr/bin/env bash
# Unpacks Debian's source package of Google Benchmark (the version the Linux build uses, with
# Debian's patches) into DIR, once, and prints the source tree's path. The Windows build of
# chibisaver-bench compiles it with the cross toolchain. Needs a deb-src entry for apt
# (scripts/install-deps.sh --windows adds one).
set -euo pipefail
dir=${1:?usage: fetch-benchmark.sh DIR}
mkdir -p "$dir"
cd "$dir"
tree=$(find . -maxdepth 2 -name CMakeLists.txt -path './benchmark-*/CMakeLists.txt' | head -n 1)
if [ -z "$tree" ]; then
    # apt drops privileges to fetch; a directory it cannot write only costs a warning.
    apt-get source -q benchmark >fetch.log 2>&1 || { cat fetch.log >&2; exit 1; }
    tree=$(find . -maxdepth 2 -name CMakeLists.txt -path './benchmark-*/CMakeLists.txt' | head -n 1)
    [ -n "$tree" ] || { echo "fetch-benchmark.sh: no source tree after apt-get source" >&2; exit 1; }
fi
echo "$dir/$(dirname "${tree#./}")"
