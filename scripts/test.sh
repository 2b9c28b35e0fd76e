#!/usr/bin/env bash
# Builds chibisaver for Linux and runs every test. Installs what it needs first.
#
# Each stage runs whether or not the ones before it passed, unless it needs what a failed one was
# to make (the sanitizers' tests need their build); at the end one line per stage says whether it
# passed, failed or was skipped and why, and the status is non-zero when any failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

jobs=${CHIBI_JOBS:-$(nproc)}
# shellcheck source=stages.sh
source "$top/scripts/stages.sh"

sanitized() {
  LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 "$@"
}

stage "the packages" - scripts/install-deps.sh --test --windows

# The tests are asked for by name: scripts/run.sh configures the same build/ without them, and an
# empty run is a failure, never a pass.
build_linux() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_WERROR=ON -DCHIBI_TESTS=ON >/dev/null &&
    cmake --build build -j "$jobs"
}
stage "the Linux build" - build_linux
stage "the Linux tests" "the Linux build" \
  bash -c "cd build && ctest --output-on-failure --no-tests=error -j $jobs"

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer: any invalid
# access, leak or undefined behaviour fails the run. The toolkits' own process-lifetime caches are
# the only leaks let through, named by the toolkits' functions that make them; the slow unwinder
# gives stacks that reach those functions inside libraries built without frame pointers. (A
# case of its own shows that an XImage our code forgets is still reported.)
build_asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCHIBI_SANITIZE=ON -DCHIBI_WERROR=ON -DCHIBI_TESTS=ON >/dev/null &&
    cmake --build build-asan -j "$jobs"
}
stage "the sanitizers' build" - build_asan
stage "the sanitizers' tests" "the sanitizers' build" \
  sanitized env ASAN_OPTIONS=fast_unwind_on_malloc=0 \
  bash -c "cd build-asan && ctest --output-on-failure --no-tests=error -j $jobs"

# Every fuzz target, for a bounded time each.
stage "the fuzz targets" - scripts/test-fuzz.sh

# The real saver and the recorder for a while, with faults injected: memory flat, nothing crashes.
stage "the soak" "the Linux build" scripts/test-soak.sh

# The saver on real Wayland compositors (sway, KWin), headless; then its build under the
# sanitizers there, which the tests above never run on a compositor.
stage "Wayland" "the Linux build" scripts/test-wayland.sh
stage "Wayland, sanitized" "the sanitizers' build" sanitized scripts/test-wayland.sh build-asan
# The idle watcher on Xvfb, sway and KWin: started on idle, held off by each kind of inhibitor.
stage "the idle watcher" "the Linux build" scripts/test-idle.sh
stage "the idle watcher, sanitized" "the sanitizers' build" sanitized env ASAN_OPTIONS=fast_unwind_on_malloc=0 \
  scripts/test-idle.sh build-asan

# The saver on GNOME (gnome-shell headless): the desktop's picture, input, the idle watcher.
stage "GNOME" "the Linux build" scripts/test-gnome.sh

# The Debian package: built, checked by lintian, installed, run and removed again.
stage "the Debian package" - scripts/test-package.sh

# The browser build: its page in headless Chromium, its frames against the recorder's.
stage "the browser" - scripts/test-web.sh

# The Windows build and its tests under Wine.
stage "Windows under Wine" - scripts/test-windows.sh

stages_summary "scripts/test.sh"
