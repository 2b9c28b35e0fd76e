#!/bin/sh
# LeakSanitizer, run as scripts/test.sh runs it (these suppressions, the slow unwinder), reports an
# XImage that the program forgets, and nothing when it destroys it.
# Usage: leak-check.sh <forgotten_ximage program> <suppressions file>
set -u
program=$1
suppressions=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/chibi-leak.XXXXXX")
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# An X server of its own, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export ASAN_OPTIONS=fast_unwind_on_malloc=0
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"

if ! "$program" destroy >"$work/destroy.log" 2>&1; then
    echo "a program that destroys its image was reported:"
    cat "$work/destroy.log"
    exit 1
fi
if "$program" forget >"$work/forget.log" 2>&1; then
    echo "the forgotten image was not reported"
    exit 1
fi
if ! grep -q 'Direct leak' "$work/forget.log" || ! grep -q 'XCreateImage' "$work/forget.log"; then
    echo "the program failed, but not with the forgotten image's leak:"
    cat "$work/forget.log"
    exit 1
fi
echo "the forgotten XImage is reported:"
grep -A4 'Direct leak' "$work/forget.log" | head -n 6
