#!/usr/bin/env bash
# The idle watcher (chibisaver-idle) on real servers and compositors, headless, as a user runs
# it: Xvfb with the server's own screen saver, sway (KDE's idle protocol) and KWin
# (ext-idle-notify), each with a session bus of its own, and a stand-in system bus for logind.
# chibi-idle-peer plays the other programs (a video player, an X client that suspends the saver,
# a Wayland window with an idle inhibitor, Plasma's policy agent, logind, GNOME's shield, a
# daemon's bus name). Where seeing her is not the point a fake saver records its start and its
# end; the real one is started on X11 and on sway and ended by a key. As root everything runs as
# nobody, as scripts/test-wayland.sh does.
#   scripts/test-idle.sh [BUILD_DIR]     (default build/, as scripts/test.sh makes it)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "test-idle.sh: no build directory ${1:-$top/build}" >&2; exit 1; }
for program in chibisaver chibisaver-idle chibi-idle-peer; do
    [ -x "$build/bin/$program" ] || { echo "test-idle.sh: $build/bin/$program is missing: build it first" >&2; exit 1; }
done
for tool in Xvfb xset xdotool xscreensaver dbus-daemon sway swaymsg wtype kwin_wayland convert; do
    command -v "$tool" >/dev/null || { echo "test-idle.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

# shellcheck source=checks.sh
. "$top/scripts/checks.sh"
check() {  # check NAME COMMAND...: runs one check and counts it; status 77 is a skip with its reason
    local name=$1 code
    shift
    "$@"
    code=$?
    stop_all
    # A build under the sanitizers: whatever they found in any program of the case fails it.
    if grep -lE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$out"/*.log "$run"/*.log >/dev/null 2>&1; then
        grep -hE -A20 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$out"/*.log "$run"/*.log | head -60
        code=1
    fi
    counted "$name" "$code"
    rm -f "$run/chibisaver-idle.lock" "$out"/*.log "$run"/*.log "$run/peer.in" "$run/system-peer.in"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-idle.XXXXXX")
chmod 755 "$work"
# Every process the test starts carries this mark in its environment, and so do the ones they
# start in turn: the end of a case ends exactly those it started.
mark="CHIBI_IDLE_TEST=$work"
# The servers of a section stay; what a case started goes with it.
keep=()
stop_all() {
    local p k
    for p in $(marked); do
        for k in "${keep[@]}"; do [ "$p" = "$k" ] && continue 2; done
        kill "$p" 2>/dev/null
    done
    for _ in $(seq 30); do
        local left=0
        for p in $(marked); do
            for k in "${keep[@]}"; do [ "$p" = "$k" ] && continue 2; done
            left=1
        done
        [ "$left" -eq 0 ] && break
        sleep 0.1
    done
    exec 5>&- 6>&- 2>/dev/null
}
cleanup() {
    keep=()
    stop_all
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The programs installed where the user can reach them; beside a copy of the watcher lies the
# fake saver, beside another one a saver that fails at once.
cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
cp "$build/bin/chibi-idle-peer" "$work/peer"
home="$work/home" run="$work/run" out="$work/out"
mkdir -p "$home/.config/chibisaver" "$run" "$out" "$work/fake" "$work/failing" "$work/decoy" "$work/alone"
for dir in fake failing alone; do cp "$work/prefix/bin/chibisaver-idle" "$work/$dir/"; done
cat >"$work/fake/chibisaver" <<EOF
#!/bin/sh
echo "start \$\$ \$*" >>"$out/fake.log"
trap 'echo "end \$\$" >>"$out/fake.log"; exit 0' TERM
while :; do sleep 0.1; done
EOF
printf '#!/bin/sh\necho "failed $$" >>"%s/fake.log"\nexit 1\n' "$out" >"$work/failing/chibisaver"
# A saver on PATH that must never be chosen over the one beside the watcher.
printf '#!/bin/sh\necho "decoy $$" >>"%s/fake.log"\nexit 0\n' "$out" >"$work/decoy/chibisaver"
chmod 755 "$work"/fake/* "$work"/failing/* "$work"/decoy/* "$work/peer"
printf '[Config]\r\nCheckSound=0\r\nGirlNum=20\r\nGirlSize=2\r\nBackground=1\r\n' >"$home/.config/chibisaver/chibisaver.INI"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$home" "$run" "$out"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$run"

# The sanitizers' settings go along (a build under them is tested as well).
# A command as the user, in the session's environment only; user_bg puts it in the background,
# its output in LOG, its pid in $bg.
session_env() {
    echo HOME="$home" XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$home/.config" PATH="$work/decoy:/usr/bin:/bin" \
        LANG=C.UTF-8 SDL_AUDIODRIVER=dummy "$mark" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system-bus" \
        ${DISPLAY:+DISPLAY=$DISPLAY} ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} \
        ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} ${DBUS_SESSION_BUS_ADDRESS:+DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS} \
        "${sanitizers[@]}"
}
user() {
    # shellcheck disable=SC2046
    "${as_user[@]}" env -i $(session_env) "$@"
}
user_bg() {  # user_bg LOG COMMAND...
    local log=$1
    shift
    # shellcheck disable=SC2046
    "${as_user[@]}" env -i $(session_env) "$@" >"$log" 2>&1 &
    bg=$!
}
wait_for() {  # wait_for TENTHS COMMAND...: true once COMMAND is
    local n=$1
    shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}
# Ended, or only a zombie left for an init that is slow to reap it (a detached watcher's parent is init).
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
starts() { grep -c '^start' "$out/fake.log" 2>/dev/null || echo 0; }
started() { [ "$(starts)" -ge "${1:-1}" ]; }
says() { grep -qF -- "$2" "$1"; }
show() { echo "--- $1:"; cat "$1" 2>/dev/null; [ -f "$out/fake.log" ] && { echo "--- the saver's record:"; cat "$out/fake.log"; }; }

# The watcher beside the fake saver, after SECONDS; its pid in $watcher, its output in $out/watcher.log.
watch_fake() {  # watch_fake SECONDS [DIR]
    user_bg "$out/watcher.log" "$work/${2:-fake}/chibisaver-idle" --after "${1}s"
    watcher=$bg
    wait_for 100 says "$out/watcher.log" "watching through" || { show "$out/watcher.log"; return 1; }
}
# The peer, driven through a FIFO on descriptor 5 (or 6 for the one on the system bus).
start_peer() {  # start_peer [--system]
    local fifo="$run/peer.in" fd=5 log="$out/peer.log"
    [ "${1:-}" = --system ] && { fifo="$run/system-peer.in"; fd=6; log="$out/system-peer.log"; }
    rm -f "$fifo"
    mkfifo "$fifo" && chmod 666 "$fifo"
    user_bg "$log" "$work/peer" "$@" "$fifo"
    eval "exec $fd>\"\$fifo\""
}
peer() {  # peer COMMAND...: one command to the peer on the session bus, waited for
    local before
    before=$(grep -c '^done\|^failed' "$out/peer.log" 2>/dev/null)
    echo "$*" >&5
    wait_for 50 eval '[ "$(grep -c "^done\|^failed" "$out/peer.log")" -gt "$before" ]' &&
        [ "$(tail -1 "$out/peer.log")" = "done: $*" ] || { echo "the peer could not: $*"; show "$out/peer.log"; return 1; }
}
start_bus() {  # a session bus of the user's for the section; its address exported
    user_bg "$out/bus.log" dbus-daemon --session --nofork --nopidfile --address="unix:path=$run/bus"
    keep+=("$bg")
    wait_for 50 test -S "$run/bus" || { echo "no session bus"; return 1; }
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"
}

# A stand-in for the system bus (logind's), for every section.
user_bg "$out/system-bus.log" dbus-daemon --session --nofork --nopidfile --address="unix:path=$run/system-bus"
system_bus=$bg
keep=("$system_bus")

# --- X11: Xvfb and the server's own screen saver -------------------------------------------
start_xvfb() {
    user_bg "$out/xvfb.log" sh -c 'exec Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$0"' "$out/display"
    keep+=("$bg")
    wait_for 100 test -s "$out/display" || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$(cat "$out/display")"
    start_bus
}
check "Xvfb starts with a session bus" start_xvfb
[ "$failed" -eq 0 ] || exit 1
# The share of the screen that is not black.
drawn() { user sh -c 'import -window root png:- 2>/dev/null' | convert png:- -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:; }

# The real saver: started once the server's saver turns on, ended by a key, and started again
# after the next idle time.
x11_real_saver() {
    user_bg "$out/watcher.log" "$work/prefix/bin/chibisaver-idle" --after 2s
    local w=$bg pid share
    wait_for 100 says "$out/watcher.log" "started (pid" || { show "$out/watcher.log"; return 1; }
    pid=$(sed -n 's/.*started (pid \([0-9]*\)).*/\1/p' "$out/watcher.log" | head -1)
    says "$out/watcher.log" "$work/prefix/bin/chibisaver /s started" || { show "$out/watcher.log"; return 1; }
    sleep 2
    share=$(drawn)
    awk -v s="$share" 'BEGIN {exit !(s > 0.02)}' || { echo "only $share of the screen is drawn"; return 1; }
    user xdotool key space
    wait_for 50 ended "$pid" || { echo "a key did not end her"; return 1; }
    wait_for 50 says "$out/watcher.log" "she has ended" || { show "$out/watcher.log"; return 1; }
    wait_for 100 eval '[ "$(grep -c "started (pid" "$out/watcher.log")" -ge 2 ]' ||
        { echo "she did not start again after the next idle time"; show "$out/watcher.log"; return 1; }
    kill "$w"
}
check "X11: MIT-SCREEN-SAVER starts the real saver, a key ends her, the next idle time starts her again" x11_real_saver

# Held off by one thing, then let go: she stays off while it is held, and once it is let go the
# idle time counts afresh (not at once, as if the idle time before had counted).
held_then_let_go() {  # held_then_let_go WHAT-LETS-GO...
    sleep 5
    started && { echo "she started while held off"; show "$out/watcher.log"; return 1; }
    "$@" || return 1
    sleep 1.5
    started && { echo "she started at once when let go"; show "$out/watcher.log"; return 1; }
    wait_for 100 started || { echo "she did not start once let go"; show "$out/watcher.log"; return 1; }
}
x11_suspend() {
    start_peer && peer x11-suspend 1 && watch_fake 3 || return 1
    held_then_let_go peer x11-suspend 0
}
check "X11: a client's XScreenSaverSuspend keeps her off; she starts an idle time after its release" x11_suspend

# A player's D-Bus Inhibit to the watcher, let go by its UnInhibit or by the player's leaving the bus.
dbus_inhibit() {  # dbus_inhibit uninhibit|vanish
    watch_fake 3 || return 1
    says "$out/watcher.log" "serving org.freedesktop.ScreenSaver" || { show "$out/watcher.log"; return 1; }
    start_peer && peer inhibit a-player playing a film || return 1
    user "$work/fake/chibisaver-idle" --status >"$out/status.txt"
    grep -qF "inhibited: by a-player: playing a film" "$out/status.txt" || { show "$out/status.txt"; return 1; }
    if [ "$1" = uninhibit ]; then
        held_then_let_go peer uninhibit "$(sed -n 's/^cookie //p' "$out/peer.log")"
    else
        held_then_let_go eval 'exec 5>&-'
    fi
}
check "X11: a D-Bus Inhibit to the watcher keeps her off; UnInhibit lets her start an idle time later" dbus_inhibit uninhibit
check "X11: the inhibiting player's leaving the bus lets her start" dbus_inhibit vanish

# The saver beside the watcher, not the one first on PATH; a saver that fails is said so once
# and waits for the user before it is tried again.
failing_saver() {
    watch_fake 1 failing || return 1
    wait_for 50 says "$out/watcher.log" "the saver failed (exit status 1)" || { show "$out/watcher.log"; return 1; }
    sleep 3
    [ "$(grep -c '^failed' "$out/fake.log")" -eq 1 ] || { echo "tried again without the user"; show "$out/watcher.log"; return 1; }
    grep -q decoy "$out/fake.log" && { echo "the saver on PATH was started"; return 1; }
    user xdotool mousemove 20 20
    wait_for 50 eval '[ "$(grep -c "^failed" "$out/fake.log")" -eq 2 ]' || { echo "not tried after the user was back"; return 1; }
}
check "X11: the saver beside the watcher is started; one that fails is reported and tried again only after input" failing_saver
# With none beside it, the one on PATH.
saver_on_path() {
    watch_fake 1 alone || return 1
    wait_for 50 grep -q '^decoy' "$out/fake.log" || { echo "the saver on PATH was not started"; show "$out/watcher.log"; return 1; }
    says "$out/watcher.log" "$work/decoy/chibisaver /s started" || { show "$out/watcher.log"; return 1; }
}
check "X11: without a saver beside the watcher, the one on PATH is started" saver_on_path

# The user's own timeout is back when the watcher ends, by any of the signals that end it, and
# a saver shown then ends with it.
restores_timeout() {  # restores_timeout SIGNAL
    user xset s 600 600 s blank
    watch_fake 2 || return 1
    user xset q | grep -qE 'timeout: +2 ' || { echo "the server's timeout is not the watcher's:"; user xset q | grep -A2 'Screen Saver'; return 1; }
    wait_for 50 started || { echo "she did not start"; return 1; }
    kill -"$1" "$watcher"
    wait_for 50 ended "$watcher" || { echo "SIG$1 did not end the watcher"; return 1; }
    local saver
    saver=$(user xset q | grep -A2 'Screen Saver')
    grep -qE 'prefer blanking: +yes' <<<"$saver" && grep -qE 'timeout: +600 +cycle: +600' <<<"$saver" ||
        { echo "after SIG$1 the server's saver is:"; echo "$saver"; return 1; }
    wait_for 30 grep -q '^end' "$out/fake.log" || { echo "the saver outlived the watcher"; return 1; }
}
for signal in TERM INT HUP; do
    check "X11: SIG$signal ends the watcher and her, and the server's own timeout is back" restores_timeout "$signal"
done

# The desktop locks: logind's Lock on this session, GNOME's shield; she ends, and she does not
# come back behind the lock.
locked() {  # locked logind|shield
    if [ "$1" = logind ]; then
        start_peer --system || return 1
        echo logind >&6
        wait_for 50 grep -q "done: logind" "$out/system-peer.log" || { show "$out/system-peer.log"; return 1; }
    else
        start_peer || return 1
    fi
    watch_fake 2 || return 1
    wait_for 50 started || { echo "she did not start"; return 1; }
    if [ "$1" = logind ]; then echo lock >&6; else peer shield 1 || return 1; fi
    wait_for 50 grep -q '^end' "$out/fake.log" || { echo "the lock did not end her"; show "$out/watcher.log"; return 1; }
    says "$out/watcher.log" "the desktop locks its screen" || { show "$out/watcher.log"; return 1; }
    sleep 3
    [ "$(starts)" -eq 1 ] || { echo "she came back behind the lock"; return 1; }
    exec 6>&-
}
check "X11: logind's Lock on the session ends her, and she stays off until the user is back" locked logind
check "X11: GNOME's shield (org.gnome.ScreenSaver ActiveChanged) ends her" locked shield

# Where a daemon starts savers itself, the watcher says so and leaves, and --enable turns nothing on.
daemon_in_charge() {  # daemon_in_charge xscreensaver|BUS-NAME MESSAGE
    if [ "$1" = xscreensaver ]; then
        user_bg "$out/daemon.log" xscreensaver -no-splash
        wait_for 100 eval 'user xscreensaver-command -version >/dev/null 2>&1' ||
            { echo "the XScreenSaver daemon did not start"; show "$out/daemon.log"; return 1; }
    else
        start_peer && peer own "$1" || return 1
    fi
    local text code
    text=$(user "$work/fake/chibisaver-idle" --after 2s 2>&1)
    code=$?
    [ "$code" -eq 0 ] && grep -qE "^chibisaver-idle: $2( [0-9.]+)? runs here and is in charge" <<<"$text" ||
        { echo "exit $code: $text"; return 1; }
    text=$(user "$work/fake/chibisaver-idle" --enable 2>&1)
    [ $? -eq 0 ] && grep -qF "nothing enabled" <<<"$text" && [ ! -e "$home/.config/autostart/chibisaver-idle.desktop" ] ||
        { echo "--enable: $text"; return 1; }
}
check "X11: with the XScreenSaver daemon running the watcher says it is in charge and exits 0" daemon_in_charge xscreensaver XScreenSaver
check "with mate-screensaver on the bus the watcher leaves it in charge" daemon_in_charge org.mate.ScreenSaver mate-screensaver
check "with xfce4-screensaver on the bus the watcher leaves it in charge" daemon_in_charge org.xfce.ScreenSaver xfce4-screensaver

# --enable: the autostart entry and one watcher in the background, twice over; --status; --disable.
enable_disable() {
    local entry="$home/.config/autostart/chibisaver-idle.desktop" text pid
    user "$work/fake/chibisaver-idle" --enable 90s >"$out/enable.txt" 2>&1 || { show "$out/enable.txt"; return 1; }
    grep -qF "Exec=$work/fake/chibisaver-idle --after 90s" "$entry" || { show "$entry"; return 1; }
    user "$work/fake/chibisaver-idle" --enable 90s >"$out/enable.txt" 2>&1 || { show "$out/enable.txt"; return 1; }
    grep -qF "runs already" "$out/enable.txt" || { show "$out/enable.txt"; return 1; }
    [ "$(pgrep -cf "^$work/fake/chibisaver-idle --after")" -eq 1 ] || { echo "not one watcher:"; pgrep -af chibisaver-idle; return 1; }
    # Another time: the watcher is the new one, still one.
    user "$work/fake/chibisaver-idle" --enable 2 >"$out/enable.txt" 2>&1 || { show "$out/enable.txt"; return 1; }
    grep -qF -- "--after 2" "$entry" && [ "$(pgrep -cf "^$work/fake/chibisaver-idle --after 2 ")" -eq 1 ] &&
        [ "$(pgrep -cf "^$work/fake/chibisaver-idle --after")" -eq 1 ] || { echo "not the one new watcher"; pgrep -af chibisaver-idle; return 1; }
    text=$(user "$work/fake/chibisaver-idle" --status)
    pid=$(pgrep -f "^$work/fake/chibisaver-idle --after 2 ")
    grep -qF "watcher: runs (pid $pid), through X11 (MIT-SCREEN-SAVER), after 2 minutes" <<<"$text" &&
        grep -qF "at login: yes" <<<"$text" && grep -qF "inhibited: no" <<<"$text" || { echo "$text"; return 1; }
    user "$work/fake/chibisaver-idle" --disable >"$out/disable.txt" 2>&1 || { show "$out/disable.txt"; return 1; }
    ended "$pid" && [ ! -e "$entry" ] || { echo "--disable left the watcher or the entry"; show "$out/disable.txt"; return 1; }
    text=$(user "$work/fake/chibisaver-idle" --status)
    grep -qF "watcher: not running; it would watch through X11 (MIT-SCREEN-SAVER)" <<<"$text" && grep -qF "at login: no" <<<"$text" ||
        { echo "$text"; return 1; }
    text=$(user "$work/fake/chibisaver-idle" --after soon 2>&1)
    [ $? -eq 2 ] && grep -qF "not 'soon'" <<<"$text" || { echo "a bad time: $text"; return 1; }
}
check "--enable writes the entry and starts one watcher, twice over; --status tells; --disable undoes both" enable_disable

keep=()
stop_all
unset DISPLAY DBUS_SESSION_BUS_ADDRESS
keep=("$system_bus")

# --- sway: KDE's idle protocol ---------------------------------------------------------------
printf 'xwayland disable\noutput HEADLESS-1 mode 800x600\n' >"$work/sway.conf"
chmod 644 "$work/sway.conf"
start_sway() {
    start_bus || return 1
    user_bg "$out/sway.log" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf"
    keep+=("$bg")
    wait_for 100 eval 'ls "$run" | grep -q "^sway-ipc"' || { echo "sway did not start:"; cat "$out/sway.log"; return 1; }
    SWAYSOCK=$(ls "$run"/sway-ipc.* | head -1)
    WAYLAND_DISPLAY=$(ls "$run" | grep -E '^wayland-[0-9]+$' | head -1)
    export SWAYSOCK WAYLAND_DISPLAY
}
check "sway starts headless with a session bus" start_sway
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    mapped() { user swaymsg -t get_tree 2>/dev/null | grep -c '"app_id": "chibisaver"'; }
    sway_real_saver() {
        user_bg "$out/watcher.log" "$work/prefix/bin/chibisaver-idle" --after 2s
        wait_for 50 says "$out/watcher.log" "watching through Wayland (org_kde_kwin_idle)" || { show "$out/watcher.log"; return 1; }
        wait_for 80 eval '[ "$(mapped)" -ge 1 ]' || { echo "she was not shown"; show "$out/watcher.log"; return 1; }
        sleep 1
        user wtype -s 1500 x
        wait_for 50 eval '[ "$(mapped)" -eq 0 ]' || { echo "a key did not end her"; return 1; }
        wait_for 50 says "$out/watcher.log" "she has ended" || { show "$out/watcher.log"; return 1; }
    }
    check "sway: org_kde_kwin_idle starts the real saver, and a key ends her" sway_real_saver
    check "sway: a D-Bus Inhibit to the watcher keeps her off; UnInhibit lets her start an idle time later" dbus_inhibit uninhibit
    check "sway: the inhibiting player's leaving the bus lets her start" dbus_inhibit vanish
fi
keep=()
stop_all
unset SWAYSOCK WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
keep=("$system_bus")

# --- KWin: ext-idle-notify, a client's idle inhibitor, Plasma's inhibitions -------------------
# KWin's binary carries a file capability that makes exec fail here: a copy without it runs.
start_kwin() {
    start_bus || return 1
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland" && chmod 755 "$work/kwin_wayland"
    user_bg "$out/kwin.log" "$work/kwin_wayland" --virtual --no-lockscreen --width 1024 --height 768 --socket chibi-idle-kwin
    keep+=("$bg")
    wait_for 150 test -S "$run/chibi-idle-kwin" || { echo "KWin cannot run here:"; tail -5 "$out/kwin.log"; return 77; }
    export WAYLAND_DISPLAY=chibi-idle-kwin
}
check "KWin starts virtual with a session bus" start_kwin
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    kwin_idle() {
        watch_fake 2 || return 1
        says "$out/watcher.log" "watching through Wayland (ext_idle_notifier_v1)" || { show "$out/watcher.log"; return 1; }
        wait_for 80 started || { echo "she did not start"; show "$out/watcher.log"; return 1; }
    }
    check "KWin: ext_idle_notifier_v1 starts her" kwin_idle
    kwin_inhibitor() {
        start_peer && peer wayland-inhibit && watch_fake 3 || return 1
        held_then_let_go peer wayland-release
    }
    check "KWin: a client's idle inhibitor keeps her off; she starts an idle time after its release" kwin_inhibitor
    # Plasma: its own org.freedesktop.ScreenSaver hands a player's Inhibit to PowerDevil, whose
    # policy agent the watcher asks (here the peer stands in for it).
    plasma_inhibition() {
        start_peer && peer own org.freedesktop.ScreenSaver && peer policy-agent 1 && watch_fake 3 || return 1
        says "$out/watcher.log" "serving org.freedesktop.ScreenSaver" && { echo "took the desktop's name"; return 1; }
        user "$work/fake/chibisaver-idle" --status >"$out/status.txt"
        grep -qF "inhibited: by a player: playing a film" "$out/status.txt" || { show "$out/status.txt"; return 1; }
        held_then_let_go peer policy-agent 0
    }
    check "KWin: an inhibition Plasma's policy agent holds keeps her off; she starts an idle time after it ends" plasma_inhibition
fi

checks_summary || exit 1
