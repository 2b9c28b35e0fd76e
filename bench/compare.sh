#!/usr/bin/env bash
# Runs chibisaver-bench on our Linux build and on our Windows build under Wine (the platform's GDI
# as Wine gives it), one after the other on this machine, and prints every case side by side with
# the ratios ours/Wine and ours/frame copy (the copy of one full frame of the same size).
#   bench/compare.sh [extra chibisaver-bench options, e.g. --benchmark_filter=BM_Tick]
# Builds: build/bin/chibisaver-bench and build-win/bin/chibisaver-bench.exe (scripts/test.sh
# makes both). The Windows side runs in a fresh Wine prefix on an Xvfb screen of 3840x2160.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux_bench="$top/build/bin/chibisaver-bench"
win_bench="$top/build-win/bin/chibisaver-bench.exe"
for b in "$linux_bench" "$win_bench"; do
    [ -x "$b" ] || [ -f "$b" ] || { echo "compare.sh: $b is missing: build it first (scripts/test.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-bench.XXXXXX")
# shellcheck source=../tests/wine/lib.sh
. "$top/tests/wine/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

options=(--benchmark_min_time=0.5 "$@")
echo "Linux build..." >&2
"$linux_bench" "${options[@]}" --benchmark_out="$work/linux.json" --benchmark_out_format=json >/dev/null \
    2>"$work/linux.log" || { tail "$work/linux.log" >&2; exit 1; }

echo "Windows build under Wine..." >&2
start_xvfb 3840x2160 || exit 1
start_wine || { echo "wineboot failed" >&2; exit 1; }
cp "$win_bench" "$work/"
(cd "$work" && wine ./chibisaver-bench.exe "${options[@]}" --benchmark_out=windows.json \
    --benchmark_out_format=json >/dev/null 2>"$work/wine.log") || { tail "$work/wine.log" >&2; exit 1; }

python3 "$top/bench/compare_table.py" "$work/linux.json" "$work/windows.json"
