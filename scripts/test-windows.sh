#!/usr/bin/env bash
# Builds chibisaver for Windows (i686-w64-mingw32) and tests it under Wine, in a fresh Wine prefix
# on an X server of its own: end-to-end cases of the real chibisaver.scr, and differential cases
# that run the same programs built for Linux and for Windows and compare what they give.
# Ends with "N passed, M failed" and a non-zero exit when anything failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
here="$top/tests/wine"

scripts/install-deps.sh --test --windows || exit 1

jobs=${CHIBI_JOBS:-$(nproc)}
linux_build="$top/build"
win_build="$top/build-win"
# The Linux build gives the assets (drawn and packed by Linux tools) and the other side of the
# differential cases.
# Its oracle programs are test programs, so the tests are asked for whatever scripts/run.sh left in
# the cache.
cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_WERROR=ON -DCHIBI_TESTS=ON >/dev/null &&
    cmake --build "$linux_build" -j "$jobs" || exit 1
cmake -S . -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCHIBI_WERROR=ON -DCHIBI_TESTS=ON -DCHIBI_HOST_DATA_DIR="$linux_build/share/chibisaver" >/dev/null &&
    cmake --build "$win_build" -j "$jobs" || exit 1
bin="$win_build/bin"

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-wine.XXXXXX")
# shellcheck source=../tests/wine/lib.sh
. "$here/lib.sh"
. "$here/e2e.sh"
. "$here/differential.sh"
cleanup() {
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
screen=640x480
start_xvfb "$screen" || exit 1
echo "Making a fresh Wine prefix on display $DISPLAY..."
start_wine || { echo "wineboot failed"; cat "$work/wineboot.log"; exit 1; }
# The product installed where the saver looks by default.
mkdir -p "$WINEPREFIX/drive_c/Program Files"
cp -r "$win_build/share/chibisaver/drive_c/Program Files/kumorine2" "$WINEPREFIX/drive_c/Program Files/"

run_e2e_cases
run_differential_cases
. "$here/installer.sh" && run_installer_cases

echo
if [ "$failed" -gt 0 ]; then
    printf 'failed: %s\n' "${failures[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
