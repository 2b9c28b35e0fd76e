#!/usr/bin/env bash
# The saver on GNOME, headless, as a user runs it: gnome-shell (mutter) on virtual monitors under
# dbus-run-session, with a private bus standing in for the system bus that it asks for logind;
# gnome-session with a session of its own that starts gnome-settings-daemon's screen-saver proxy
# (org.freedesktop.ScreenSaver, whose inhibitors mutter's idle monitor respects); the desktop
# portal with GNOME's back end for the desktop's picture. Headless mutter has no input device:
# keys and pointer moves go through its remote-desktop service (chibi-gnome-remote, which also
# holds the tests' inhibitors and asks the portal). Screenshots come from gnome-screenshot, which
# the shell lets use its screenshot service (it refuses other programs). As root everything runs
# as nobody. The screenshots are left in the build directory (gnome-*.png).
#   scripts/test-gnome.sh [BUILD_DIR]     (default build/, as scripts/test.sh makes it)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "test-gnome.sh: no build directory ${1:-$top/build}" >&2; exit 1; }
for f in chibisaver chibi-gnome-remote; do
    [ -x "$build/bin/$f" ] || { echo "test-gnome.sh: $build/bin/$f is missing: build it first" >&2; exit 1; }
done
for tool in gnome-shell gnome-session gnome-screenshot gdbus gsettings dbus-run-session dbus-daemon convert compare; do
    command -v "$tool" >/dev/null || { echo "test-gnome.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x /usr/libexec/gsd-screensaver-proxy ] && [ -x /usr/libexec/xdg-desktop-portal-gnome ] ||
    { echo "test-gnome.sh: gnome-settings-daemon or xdg-desktop-portal-gnome is missing (scripts/install-deps.sh installs them)" >&2; exit 1; }

passed=0 failed=0 skipped=0
failures=()
check() {  # check NAME COMMAND...: runs one check and counts it; status 77 is a skip with its reason
    local name=$1 code
    shift
    "$@"
    code=$?
    if [ "$code" -eq 0 ]; then
        echo "ok: $name"
        passed=$((passed + 1))
    elif [ "$code" -eq 77 ]; then
        echo "SKIPPED: $name"
        skipped=$((skipped + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
        failures+=("$name")
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-gnome.XXXXXX")
chmod 755 "$work"
# Every process the test starts as the user carries this mark in its environment, and so do the
# ones they start in turn (D-Bus services, the portals): the end of a desktop ends exactly those.
mark="CHIBI_GNOME_TEST=$work"
marked() {
    local p
    for p in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$mark" && echo "${p#/proc/}"
    done
}
stop_desktop() {
    local p
    exec 5>&- 2>/dev/null
    for p in $(marked); do kill "$p" 2>/dev/null; done
    for _ in $(seq 50); do [ -z "$(marked)" ] && break; sleep 0.1; done
    for p in $(marked); do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
}
cleanup() {
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The saver installed where the user can reach it (the build tree may lie where nobody cannot).
cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
saver="$work/prefix/bin/chibisaver"
cp "$build/bin/chibi-gnome-remote" "$work/remote" && chmod 755 "$work/remote"
home="$work/home"
run="$work/run"
mkdir -p "$home/.config/chibisaver" "$home/.config/gnome-session/sessions" "$run" "$work/out"
# gnome-session, with only the screen-saver proxy of gnome-settings-daemon: the proxy owns
# org.freedesktop.ScreenSaver and hands its inhibitors to the session's, which mutter honours.
printf '[GNOME Session]\nName=chibisaver test\nRequiredComponents=org.gnome.SettingsDaemon.ScreensaverProxy;\n' \
    >"$home/.config/gnome-session/sessions/chibi.session"
mkdir -p "$work/autostart"
cp /etc/xdg/autostart/org.gnome.SettingsDaemon.ScreensaverProxy.desktop "$work/autostart/"
# gnome-session's ICE listener wants this directory, which a desktop's boot makes.
[ -d /tmp/.ICE-unix ] || { mkdir -p /tmp/.ICE-unix && chmod 1777 /tmp/.ICE-unix; }
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$home" "$run" "$work/out"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$run"
settings() {  # settings INI-LINES...: the user's settings file
    printf '[Config]\r\nCheckSound=0\r\n' >"$home/.config/chibisaver/chibisaver.INI"
    printf '%s\r\n' "$@" >>"$home/.config/chibisaver/chibisaver.INI"
    [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$home/.config/chibisaver/chibisaver.INI"
    chmod 600 "$home/.config/chibisaver/chibisaver.INI"
}
sanitizers=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && sanitizers+=("$v=${!v}"); done
# A command as the user, in the session's environment only.
user() {
    "${as_user[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin LANG=C.UTF-8 "$mark" \
        SDL_AUDIODRIVER=dummy XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system-bus" \
        ${DBUS_SESSION_BUS_ADDRESS:+DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS} \
        ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} "${sanitizers[@]}" "$@"
}
user_bg() {  # user_bg LOG COMMAND...: the same in the background, its output in LOG, its pid in $bg
    local log=$1
    shift
    user "$@" >"$log" 2>&1 &
    bg=$!
}
wait_for() {  # wait_for TENTHS COMMAND...: true once COMMAND is
    local n=$1
    shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# gnome-shell on MONITORS virtual monitors of 1280x800 side by side, the desktop's picture one
# gradient spanned over all of them (each monitor shows its own part of it); with `session`
# gnome-session too. The remote-desktop helper reads the FIFO on descriptor 5.
start_desktop() {  # start_desktop MONITORS [session]
    local monitors=$1 with_session=${2:-} args=() i
    for i in $(seq "$monitors"); do args+=(--virtual-monitor 1280x800); done
    convert -size 800x$((1280 * monitors)) gradient:'#d02020'-'#2040e0' -rotate 90 "$work/wall.png" &&
        chmod 644 "$work/wall.png" || return 1
    user_bg "$work/system-bus.log" dbus-daemon --session --nofork --address="unix:path=$run/system-bus"
    wait_for 50 test -S "$run/system-bus" || { echo "the stand-in system bus did not start"; return 1; }
    rm -f "$run/bus-address"
    user_bg "$work/shell.log" dbus-run-session -- sh -c '
        echo "$DBUS_SESSION_BUS_ADDRESS" >"$0.new" && mv "$0.new" "$0"
        gsettings set org.gnome.desktop.background picture-uri "file://$1"
        gsettings set org.gnome.desktop.background picture-options spanned
        # No lock screen without GDM: the shell would say so in a banner, over the saver too.
        gsettings set org.gnome.desktop.lockdown disable-lock-screen true
        shift
        exec gnome-shell --headless --wayland --no-x11 "$@"' "$run/bus-address" "$work/wall.png" "${args[@]}"
    local shell=$bg
    wait_for 100 test -s "$run/bus-address" || { echo "dbus-run-session did not start"; cat "$work/shell.log"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(cat "$run/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
    if ! wait_for 300 user gnome-screenshot -f "$work/out/probe.png" 2>/dev/null; then
        ended "$shell" && { echo "gnome-shell cannot run here:"; tail -5 "$work/shell.log"; return 77; }
        echo "gnome-shell did not take a screenshot:"; tail -5 "$work/shell.log"; return 1
    fi
    WAYLAND_DISPLAY=$(ls "$run" | grep -E '^wayland-[0-9]+$' | head -1)
    export WAYLAND_DISPLAY
    if [ "$with_session" = session ]; then
        user_bg "$work/session.log" gnome-session --builtin --session=chibi --autostart="$work/autostart"
        wait_for 150 owned org.freedesktop.ScreenSaver ||
            { echo "gnome-session did not start the screen-saver proxy:"; tail -5 "$work/session.log"; return 1; }
    fi
    rm -f "$work/remote.in"
    mkfifo "$work/remote.in" && chmod 666 "$work/remote.in"
    user_bg "$work/remote.log" "$work/remote" "$work/remote.in"
    exec 5>"$work/remote.in"
    wait_for 50 grep -q '^ready' "$work/remote.log" || { echo "no remote-desktop session:"; cat "$work/remote.log"; return 1; }
    # The shell starts in its overview: Escape leaves it for the desktop. The remote desktop's
    # pointer appears on the seat with its first move: made now, as a desktop has its pointer
    # before the saver starts.
    send "key 0xff1b" && send "by 1 1" || return 1
    sleep 1
    user gnome-screenshot -f "$work/out/desktop.png"
}
owned() { user gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true; }
# send LINE: one command to the remote-desktop helper, done once it says so.
send() {
    local before
    before=$(grep -c '^done: ' "$work/remote.log")
    echo "$1" >&5
    wait_for 50 eval '[ "$(grep -c "^done: " "$work/remote.log")" -gt '"$before"' ]' ||
        { echo "the remote-desktop helper did not do: $1"; cat "$work/remote.log"; return 1; }
}
# The user's "yes" to GNOME's question, stored where the portal keeps it, as the dialog stores it.
allow_screenshots() {
    user gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['yes']" >/dev/null
}
forget_screenshots() {
    user gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.Delete screenshot screenshot >/dev/null 2>&1
    return 0
}

# The share of pixels of PICTURE that differ from BASE (0..1).
differing() {
    local ae total
    ae=$(compare -metric AE -fuzz 3% "$2" "$1" null: 2>&1 >/dev/null | awk '{print int($1)}')
    total=$(convert "$1" -format '%[fx:w*h]' info:)
    awk -v a="$ae" -v t="$total" 'BEGIN {printf "%.4f", a / t}'
}
# The share of near-black pixels of PICTURE.
blackness() { convert "$1" -colorspace gray -threshold 6% -negate -format '%[fx:mean]' info:; }
# Output N (from 0) of a screenshot of the whole layout.
crop() { convert "$1" -crop "1280x800+$((1280 * $2))+0" +repage "$3"; }
# Whether each of the MONITORS outputs of a fresh screenshot differs from the desktop's in a few
# per cent of its pixels (the girls over the desktop's picture), not in most (black, or stale).
over_desktop() {  # over_desktop MONITORS NAME
    local i share
    user gnome-screenshot -f "$work/out/$2.png" || return 1
    for i in $(seq 0 $(($1 - 1))); do
        crop "$work/out/$2.png" "$i" "$work/out/$2-$i.png"
        crop "$work/out/desktop.png" "$i" "$work/out/desktop-$i.png"
        share=$(differing "$work/out/$2-$i.png" "$work/out/desktop-$i.png")
        awk -v s="$share" 'BEGIN {exit !(s > 0.002 && s < 0.25)}' || { why="output $i: $share differs from the desktop"; return 1; }
    done
}
# Starts the saver with GIRLS girls and waits until it shows over the desktop's picture.
show_saver() {  # show_saver MONITORS GIRLS NAME
    settings "GirlNum=$2" GirlSize=2 Background=0
    user_bg "$work/saver.log" "$saver" /s
    saver_pid=$bg
    why="not shown"
    wait_for 100 over_desktop "$1" "$3" && return 0
    echo "the saver did not show over the desktop's picture ($why):"
    cat "$work/saver.log"
    kill "$saver_pid" 2>/dev/null
    return 1
}
# Input through the remote desktop ends the saver, which exits with 0.
ends_on() {  # ends_on COMMAND
    send "$1" || return 1
    wait_for 50 ended "$saver_pid" || { echo "$1 did not end the saver"; kill "$saver_pid"; return 1; }
    wait "$saver_pid"
    local code=$?
    [ "$code" -eq 0 ] || { echo "$1: the saver exited with $code"; cat "$work/saver.log"; return 1; }
}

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
        user gnome-screenshot -f "$work/out/black.png" || return 1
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
# The watcher's saver shows over the desktop's picture; a key ends it.
shows_then_key_ends() {  # shows_then_key_ends NAME
    why="not shown"
    wait_for 150 over_desktop 1 "$1" || { echo "the watcher did not start the saver ($why):"; cat "$work/idle.log"; return 1; }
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

# GNOME's question over the desktop: its dialog dims the whole screen.
question_shown() {
    user gnome-screenshot -f "$work/out/question.png" || return 1
    awk -v s="$(differing "$work/out/question.png" "$work/out/desktop.png")" 'BEGIN {exit !(s > 0.5)}'
}
stored_answer() {
    user gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.Lookup screenshot screenshot 2>&1
}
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
    shows_then_key_ends enabled || return 1
    # Asked again, the portal answers at once: no question, nothing to press.
    user timeout 30 "$idle" --enable 5s >"$work/enable.log" 2>&1 || { echo "the second --enable failed:"; cat "$work/enable.log"; return 1; }
    grep -q "she may take the desktop's picture" "$work/enable.log" || { cat "$work/enable.log"; return 1; }
    user "$idle" --disable >"$work/disable.log" 2>&1 || { cat "$work/disable.log"; return 1; }
    [ ! -e "$home/.config/autostart/chibisaver-idle.desktop" ] || { echo "--disable left the autostart entry"; return 1; }
}
check "GNOME: --enable asks GNOME's question once; once allowed she walks over the desktop's picture" enable_asks_once

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] || { printf 'FAILED: %s\n' "${failures[@]}"; exit 1; }
