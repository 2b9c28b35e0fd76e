#!/usr/bin/env bash
# What a program of ours meets on GNOME, measured on the headless desktop of the GNOME tests
# (scripts/gnome-harness.sh: gnome-shell on two monitors, gnome-session with the screen-saver
# proxy): when mutter's idle watch fires, when its user-active watch fires after input, what an
# Inhibit through the proxy does to the idle watch, and how the desktop portal answers a
# screenshot request before and after the user's answer (the question, then none; the image's
# size). Prints the figures; asserts nothing.
#   bench/gnome-figures.sh [BUILD_DIR]     (default build/)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "gnome-figures.sh: no build directory ${1:-$top/build}" >&2; exit 1; }
# shellcheck source=../scripts/gnome-harness.sh
. "$top/scripts/gnome-harness.sh"

start_desktop 2 session || { echo "gnome-figures.sh: the desktop did not start" >&2; exit 1; }
# said WORD TENTHS: the next line the helper printed that begins with WORD, in $got, once it comes.
consumed=0
said() {
    local line
    for _ in $(seq "$2"); do
        line=$(tail -n +$((consumed + 1)) "$work/remote.log" | grep -n -m1 "^$1")
        if [ -n "$line" ]; then
            consumed=$((consumed + ${line%%:*}))
            got=${line#*:}
            return 0
        fi
        sleep 0.1
    done
    got="(none)"
    return 1
}

echo "Machine: $(nproc) CPUs; gnome-shell $(gnome-shell --version | awk '{print $3}'), two virtual monitors of 1280x800"
send "key 0x78" && send "idle 2000"
said fired: 50; echo "AddIdleWatch(2000) after a key: $got"
send active && send "by 10 0"
said fired: 30; echo "AddUserActiveWatch, then a pointer move: $got"
send inhibit && send "key 0x78" && send "idle 2000"
sleep 5
said fired: 1; echo "AddIdleWatch(2000) while an Inhibit is held 5 s: $got"
send uninhibit
said fired: 50; echo "  and once it is released: $got"

forget_screenshots
send screenshot
if wait_for 100 question_shown; then
    echo "the portal's non-interactive Screenshot, no answer stored: GNOME's question comes"
    cp "$work/out/question.png" "$build/gnome-figures-question.png" 2>/dev/null
    send "key 0xff09" && send "key 0xff0d"
    said answer: 100; echo "  answered Allow: $got"
else
    said answer: 1; echo "the portal's non-interactive Screenshot, no answer stored: no question came ($got)"
fi
echo "  the permission store then holds: $(stored_answer)"
for i in 1 2 3; do
    send screenshot
    said answer: 50
    echo "  asked again ($i): $got"
done
file=$(awk '{print $3}' <<<"$got")
path=${file#file://}
[ -f "$path" ] && echo "  its image: $(identify -format '%wx%h' "$path") (the layout: 2560x800)"
rm -f "$home"/Screenshot*.png "$home"/Pictures/Screenshot*.png 2>/dev/null
