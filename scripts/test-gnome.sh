#!/usr/bin/env bash
# The saver on GNOME, headless, as a user runs it (the desktop: scripts/gnome-harness.sh): the girls
# over the desktop's picture on two monitors, keys, pointer moves and clicks through mutter's remote
# desktop; chibisaver-idle started by mutter's idle monitor, held off by an Inhibit through
# gnome-settings-daemon's proxy; `--enable` putting GNOME's screenshot question once. The
# screenshots are left in the build directory (gnome-*.png).
#   scripts/test-gnome.sh [BUILD_DIR]     (default build/, as scripts/test.sh makes it)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "test-gnome.sh: no build directory ${1:-$top/build}" >&2; exit 1; }

# shellcheck source=checks.sh
. "$top/scripts/checks.sh"
check() {  # check NAME COMMAND...: runs one check and counts it; status 77 is a skip with its reason
    local name=$1 code
    shift
    "$@"
    code=$?
    counted "$name" "$code"
}

# shellcheck source=gnome-harness.sh
. "$top/scripts/gnome-harness.sh"

# --- gnome-shell on two monitors ----------------------------------------------------------------
check "gnome-shell starts headless on two monitors" start_desktop 2
case " ${failures[*]} " in *" gnome-shell starts"*) exit 1 ;; esac
if [ "$skipped" -gt 0 ]; then
    echo "SKIPPED: the GNOME tests: gnome-shell cannot run on this machine"
    exit 0
fi

# With the user's yes stored, the portal's one image of the layout gives each output its part.
girls_over_desktop() {
    allow_screenshots || return 1
    show_saver 2 20 saver || return 1
    cp "$work/out/saver.png" "$build/gnome-saver.png" 2>/dev/null
    grep -q "trying SDL" "$work/saver.log" && { cat "$work/saver.log"; kill "$saver_pid"; return 1; }
    ends_on "key 0x78"
}
check "GNOME: the girls over the desktop's picture on both outputs, and a key ends the saver with 0" girls_over_desktop

# Without the user's answer the portal is not asked: no question of the shell's comes over the
# saver (it would hold the keyboard), she walks over black, and a key still ends her.
black_without_answer() {
    forget_screenshots
    settings GirlNum=10 GirlSize=2
    user_bg "$work/saver.log" "$saver" /s
    saver_pid=$bg
    local black=0
    for _ in $(seq 50); do
        screenshot "$work/out/black.png" || return 1
        crop "$work/out/black.png" 1 "$work/out/black-1.png"
        black=$(blackness "$work/out/black-1.png")
        awk -v b="$black" 'BEGIN {exit !(b > 0.9)}' && break
        sleep 0.2
    done
    cp "$work/out/black.png" "$build/gnome-black.png" 2>/dev/null
    awk -v b="$black" 'BEGIN {exit !(b > 0.9)}' || { echo "only $black of the second output is black"; kill "$saver_pid"; return 1; }
    sleep 1
    ends_on "key 0x78"
}
check "GNOME without the user's answer: over black, no question over her, and a key ends her" black_without_answer

# The pointer: a move of a few pixels leaves her alone, a longer one ends her, and so does a click.
# mutter tells a surface that maps under the pointer where the pointer is only with the pointer's
# next event, which is then where it enters; a move is a few events, as a mouse sends them.
pointer_rule() {
    allow_screenshots || return 1
    local case moves expect
    for case in "by 2 0|by -1 2|stays" "by 6 0|by 6 0|by 6 0|ends" "click|ends"; do
        IFS='|' read -r -a moves <<<"$case"
        expect=${moves[-1]}
        unset 'moves[-1]'
        show_saver 2 5 pointer || return 1
        sleep 1
        ended "$saver_pid" && { echo "the pointer's entry ended the saver"; return 1; }
        if [ "$expect" = stays ]; then
            for m in "${moves[@]}"; do send "$m" || return 1; sleep 0.3; done
            sleep 1
            ended "$saver_pid" && { echo "${moves[*]}: a move of three pixels or less ended the saver"; return 1; }
            kill "$saver_pid"
            wait "$saver_pid" 2>/dev/null
        else
            for m in "${moves[@]:0:${#moves[@]}-1}"; do send "$m" || return 1; sleep 0.1; done
            ends_on "${moves[-1]}" || return 1
        fi
    done
}
check "GNOME: a move over three pixels or a click ends the saver, a smaller move does not" pointer_rule
stop_desktop

# --- gnome-session's screen-saver proxy and the idle watcher, on one monitor -----------------------
check "gnome-shell and gnome-session with the screen-saver proxy start" start_desktop 1 session
case " ${failures[*]} " in *" gnome-shell and gnome-session"*) exit 1 ;; esac
idle="$work/prefix/bin/chibisaver-idle"

# The savers the watcher started (chibisaver /s), by their pid.
savers() {
    local p
    for p in $(marked); do [ "$(cat "/proc/$p/comm" 2>/dev/null)" = chibisaver ] && echo "$p"; done
}
none_shown() { [ -z "$(savers)" ]; }
# Whether the saver shows full screen: over the desktop's picture, or over black where the portal
# did not answer within her three seconds (a loaded machine's portal can be slower). For the cases
# of her start and end; the picture itself is what the others check.
shows() {  # shows NAME
    over_desktop 1 "$1" && return 0
    crop "$work/out/$1.png" 0 "$work/out/$1-black.png" &&
        awk -v b="$(blackness "$work/out/$1-black.png")" 'BEGIN {exit !(b > 0.9 && b < 0.999)}'
}
# The watcher's saver shows (with over_desktop: over the desktop's picture); a key ends it.
shows_then_key_ends() {  # shows_then_key_ends NAME [over_desktop]
    why="not shown"
    local seen=(shows "$1")
    [ "${2:-}" = over_desktop ] && seen=(over_desktop 1 "$1")
    wait_for 150 "${seen[@]}" || { echo "the watcher did not start the saver ($why):"; cat "$work/idle.log"; return 1; }
    send "key 0x78" || return 1
    wait_for 50 none_shown || { echo "a key did not end the saver the watcher started"; return 1; }
}
stop_watcher() {
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    for p in $(savers); do kill "$p"; done
}

# mutter's idle monitor starts her once the user has been idle; a key ends her; the watcher arms
# again and starts her after the next idle time.
idle_starts_her() {
    allow_screenshots || return 1
    settings GirlNum=10 GirlSize=2 Background=0
    user_bg "$work/idle.log" "$idle" --after 3s
    watcher=$bg
    wait_for 50 grep -q "GNOME" "$work/idle.log" || { echo "the watcher did not watch through mutter:"; cat "$work/idle.log"; stop_watcher; return 1; }
    shows_then_key_ends idle-1 && shows_then_key_ends idle-2
    local code=$?
    stop_watcher
    return $code
}
check "GNOME: mutter's idle monitor starts her, a key ends her, and she starts again on the next idle time" idle_starts_her

# A video player's Inhibit, through gnome-settings-daemon's proxy to the session's inhibitors,
# holds her off; once it is released she starts after the idle time.
inhibitor_holds_her_off() {
    allow_screenshots || return 1
    settings GirlNum=10 GirlSize=2 Background=0
    send inhibit || return 1
    user gdbus call --session -d org.gnome.SessionManager -o /org/gnome/SessionManager \
        -m org.gnome.SessionManager.IsInhibited 8 | grep -q true ||
        { echo "the proxy's inhibition did not reach gnome-session"; return 1; }
    user_bg "$work/idle.log" "$idle" --after 2s
    watcher=$bg
    send "key 0x78" || return 1
    # Three times her idle time: she does not come.
    sleep 6
    [ -z "$(savers)" ] || { echo "the saver started while an inhibitor was held"; stop_watcher; return 1; }
    send uninhibit || return 1
    shows_then_key_ends inhibit
    local code=$?
    stop_watcher
    return $code
}
check "GNOME: an Inhibit through gnome-settings-daemon's proxy holds her off; she starts once it is released" inhibitor_holds_her_off

# `--enable` asks the portal once: GNOME puts its question, the user allows, the answer is kept
# where the portal keeps it, and from then on she walks over the desktop's picture. A second
# `--enable` asks nothing; `--disable` stops the watcher.
enable_asks_once() {
    forget_screenshots
    settings GirlNum=10 GirlSize=2 Background=0
    user_bg "$work/enable.log" "$idle" --enable 5s
    local enable=$bg
    wait_for 150 question_shown || { echo "GNOME's question did not come:"; cat "$work/enable.log"; kill "$enable"; return 1; }
    cp "$work/out/question.png" "$build/gnome-question.png" 2>/dev/null
    # Allow is the second button: Tab moves there from Deny, Return presses it.
    send "key 0xff09" && send "key 0xff0d" || return 1
    wait_for 100 ended "$enable" || { echo "--enable did not end once the question was answered"; kill "$enable"; return 1; }
    wait "$enable" || { echo "--enable failed:"; cat "$work/enable.log"; return 1; }
    grep -q "she may take the desktop's picture" "$work/enable.log" || { cat "$work/enable.log"; return 1; }
    stored_answer | grep -qF "{'': ['yes']}" || { echo "the portal kept no yes: $(stored_answer)"; return 1; }
    [ -f "$home/.config/autostart/chibisaver-idle.desktop" ] || { echo "no autostart entry"; return 1; }
    # Over the picture: a start that missed the portal's three seconds on a loaded machine (over
    # black) is ended by a key, and the watcher's next start counts.
    local try
    for try in 1 2 3; do
        shows_then_key_ends "enabled-$try" over_desktop && break
        [ "$try" -lt 3 ] || return 1
        send "key 0x78" || return 1
        wait_for 50 none_shown || return 1
    done
    # Asked again, the portal answers at once: no question, nothing to press.
    user timeout 30 "$idle" --enable 5s >"$work/enable.log" 2>&1 || { echo "the second --enable failed:"; cat "$work/enable.log"; return 1; }
    grep -q "she may take the desktop's picture" "$work/enable.log" || { cat "$work/enable.log"; return 1; }
    user "$idle" --disable >"$work/disable.log" 2>&1 || { cat "$work/disable.log"; return 1; }
    [ ! -e "$home/.config/autostart/chibisaver-idle.desktop" ] || { echo "--disable left the autostart entry"; return 1; }
}
check "GNOME: --enable asks GNOME's question once; once allowed she walks over the desktop's picture" enable_asks_once

checks_summary || exit 1
