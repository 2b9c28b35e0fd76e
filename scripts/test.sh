#!/usr/bin/env bash
# Builds chibisaver for Linux and runs every test. Installs what it needs first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh --test --windows

jobs=$(nproc)
# The tests are asked for by name: scripts/run.sh configures the same build/ without them, and an
# empty run is a failure, never a pass.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_WERROR=ON -DCHIBI_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs")

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer: any invalid
# access, leak or undefined behaviour fails the run. The toolkits' own process-lifetime caches are
# the only leaks let through, named by the toolkits' functions that make them; the slow unwinder
# gives stacks that reach those functions inside libraries built without frame pointers. (A
# case of its own shows that an XImage our code forgets is still reported.)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCHIBI_SANITIZE=ON -DCHIBI_WERROR=ON -DCHIBI_TESTS=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && \
  ASAN_OPTIONS=fast_unwind_on_malloc=0 \
  LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --no-tests=error -j "$jobs")

# Every fuzz target, for a bounded time each.
scripts/test-fuzz.sh

# The real saver and the recorder for a while, with faults injected: memory flat, nothing crashes.
scripts/test-soak.sh

# The saver on real Wayland compositors (sway, KWin), headless; then its build under the
# sanitizers there, which the tests above never run on a compositor.
scripts/test-wayland.sh
LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0" UBSAN_OPTIONS=print_stacktrace=1 \
  scripts/test-wayland.sh build-asan

# The Debian package: built, checked by lintian, installed, run and removed again.
scripts/test-package.sh

# The browser build: its page in headless Chromium, its frames against the recorder's.
scripts/test-web.sh

# The Windows build and its tests under Wine, when they are part of the tree.
if [ -x scripts/test-windows.sh ]; then
  scripts/test-windows.sh
fi
