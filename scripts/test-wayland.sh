#!/usr/bin/env bash
# The saver on real Wayland compositors, headless, as a user runs it: sway (wlroots) with swaybg's
# picture on two outputs, grim for screenshots, wtype for keys, a virtual pointer of our own
# (chibi-wayland-pointer) and swayidle to start it on idle; KWin as a second compositor; the
# desktop portal (xdg-desktop-portal with its wlroots back end) for the desktop's picture. sway
# refuses to run as root, so as root everything runs as nobody. The screenshots are left in the
# build directory (wayland-*.png).
#   scripts/test-wayland.sh [BUILD_DIR]     (default build/, as scripts/test.sh makes it)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "test-wayland.sh: no build directory ${1:-$top/build}" >&2; exit 1; }
[ -x "$build/bin/chibisaver" ] || { echo "test-wayland.sh: $build/bin/chibisaver is missing: build it first" >&2; exit 1; }
for tool in sway swaybg swaymsg grim wtype swayidle kwin_wayland dbus-run-session convert compare; do
    command -v "$tool" >/dev/null || { echo "test-wayland.sh: $tool is missing (scripts/install-deps.sh --test installs it)" >&2; exit 1; }
done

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

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-wayland.XXXXXX")
chmod 755 "$work"
# Every process the test starts as the user carries this mark in its environment, and so do the
# ones they start in turn (D-Bus services, swaybg): the end of the test ends exactly those.
mark="CHIBI_WAYLAND_TEST=$work"
marked() {
    local p
    for p in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$mark" && echo "${p#/proc/}"
    done
}
cleanup() {
    local p
    for p in $(marked); do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${portal_file_ours:-}" ] && rm -f /tmp/out.png
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The saver installed where the user can reach it (the build tree may lie where nobody cannot).
cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
saver="$work/prefix/bin/chibisaver"
home="$work/home"
run="$work/run"
mkdir -p "$home/.config/chibisaver" "$run" "$work/out"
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
# The sanitizers' settings go along (a build under them is tested as well).
sanitizers=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && sanitizers+=("$v=${!v}"); done
# A command as the user, in the session's environment only.
user() {
    "${as_user[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin LANG=C.UTF-8 "$mark" \
        SDL_AUDIODRIVER=dummy ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} \
        ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} "${sanitizers[@]}" "$@"
}
# The same in the background, its output in LOG; the process's own id in $bg.
user_bg() {  # user_bg LOG COMMAND...
    local log=$1
    shift
    "${as_user[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin LANG=C.UTF-8 "$mark" \
        SDL_AUDIODRIVER=dummy ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} \
        ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} "${sanitizers[@]}" "$@" >"$log" 2>&1 &
    bg=$!
}
wait_for() {  # wait_for TENTHS COMMAND...: true once COMMAND is
    local n=$1
    shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# How many of the saver's surfaces sway shows.
mapped() { user swaymsg -t get_tree 2>/dev/null | grep -c '"app_id": "chibisaver"'; }
mapped_on_all() { [ "$(mapped)" -ge "$1" ]; }

# --- sway, headless, two outputs -------------------------------------------------------------
# The desktop: a gradient from swaybg on the first output, a solid colour on the second.
convert -size 320x200 gradient:'#d02020'-'#2040e0' "$work/wall.png" && chmod 644 "$work/wall.png"
cat >"$work/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 mode 800x600 position 0 0 bg $work/wall.png stretch
output HEADLESS-2 mode 640x480 position 800 0 bg #208020 solid_color
EOF
chmod 644 "$work/sway.conf"
start_sway() {
    local before
    before=$(ls "$run")
    user_bg "$work/sway.log" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway -c "$work/sway.conf"
    sway_pid=$bg
    wait_for 100 eval 'ls "$run" | grep -q "^sway-ipc"' || { echo "sway did not start:"; cat "$work/sway.log"; return 1; }
    SWAYSOCK=$(ls "$run"/sway-ipc.* | head -1)
    WAYLAND_DISPLAY=$(ls "$run" | grep -E '^wayland-[0-9]+$' | head -1)
    export SWAYSOCK WAYLAND_DISPLAY
    user swaymsg create_output >/dev/null || return 1
    # swaybg paints both outputs before the first picture is taken.
    wait_for 100 eval '[ "$(user grim -t ppm - 2>/dev/null | convert ppm:- -format "%w" info: 2>/dev/null)" = 1440 ]' || {
        echo "sway did not make the second output"; return 1; }
    sleep 1
}
check "sway starts headless with two outputs and swaybg's picture" start_sway
[ "$failed" -eq 0 ] || exit 1

# The share of pixels of PICTURE that differ from BASE (0..1).
differing() {
    local ae total
    ae=$(compare -metric AE -fuzz 3% "$2" "$1" null: 2>&1 >/dev/null | awk '{print int($1)}')
    total=$(convert "$1" -format '%[fx:w*h]' info:)
    awk -v a="$ae" -v t="$total" 'BEGIN {printf "%.4f", a / t}'
}
# The girls over the desktop's picture on every output: each output's screenshot differs from the
# desktop's in a few per cent of its pixels (the girls), not in most (a black or stale screen).
girls_over_desktop() {
    local out share
    for out in HEADLESS-1 HEADLESS-2; do
        user grim -o "$out" "$work/out/desktop-$out.png" || return 1
    done
    settings GirlNum=30 GirlSize=2 Background=0
    # XWayland's DISPLAY beside it, as a session has it: the Wayland back end is chosen still.
    user_bg "$work/saver.log" env DISPLAY=:4242 "$saver" /s
    local pid=$bg
    wait_for 50 mapped_on_all 2 || { echo "the saver's surfaces were not shown on both outputs"; cat "$work/saver.log"; return 1; }
    sleep 2
    for out in HEADLESS-1 HEADLESS-2; do
        user grim -o "$out" "$work/out/saver-$out.png" || return 1
        share=$(differing "$work/out/saver-$out.png" "$work/out/desktop-$out.png")
        cp "$work/out/saver-$out.png" "$build/wayland-saver-$out.png" 2>/dev/null
        awk -v s="$share" 'BEGIN {exit !(s > 0.002 && s < 0.25)}' ||
            { echo "on $out $share of the picture differs from the desktop's"; kill "$pid"; return 1; }
    done
    grep -q "trying SDL" "$work/saver.log" && { cat "$work/saver.log"; kill "$pid"; return 1; }
    # The saver maps before the key: wtype's keyboard appears to the seat only when it starts.
    user wtype -s 1500 x || return 1
    wait_for 50 ended "$pid" || { echo "a key did not end the saver"; kill "$pid"; return 1; }
    wait "$pid"
    local code=$?
    [ "$code" -eq 0 ] || { echo "the saver exited with $code"; cat "$work/saver.log"; return 1; }
}
check "sway: the girls over swaybg's picture on both outputs, and a key ends the saver with 0" girls_over_desktop

# Starts the saver with five girls and waits until it shows on both outputs; its pid is in $bg.
show_five_girls() {
    settings GirlNum=5
    user_bg "$work/saver.log" "$saver" /s
    wait_for 50 mapped_on_all 2 || { echo "not shown"; kill "$bg"; return 1; }
}

# The compositor's close (a kill binding) ends the saver as its window's end does.
closed_by_compositor() {
    show_five_girls || return 1
    local pid=$bg
    user swaymsg '[app_id="chibisaver"] kill' >/dev/null
    wait_for 50 ended "$pid" || { echo "the compositor's close did not end the saver"; kill "$pid"; return 1; }
    wait "$pid"
}
check "sway: the compositor's close ends the saver" closed_by_compositor

# swayidle starts the saver once the seat has been idle; a key ends it.
started_on_idle() {
    settings GirlNum=5
    user_bg "$work/swayidle.log" swayidle -w timeout 2 "$saver /s"
    local idle=$bg
    local found=1
    wait_for 80 mapped_on_all 2 && found=0
    if [ "$found" -ne 0 ]; then
        echo "swayidle did not start the saver"
        cat "$work/swayidle.log"
        kill "$idle"
        return 1
    fi
    user wtype -s 1500 x
    wait_for 50 eval '[ "$(mapped)" -eq 0 ]' || { echo "a key did not end the saver swayidle started"; kill "$idle"; return 1; }
    kill "$idle"
    wait "$idle" 2>/dev/null
    return 0
}
check "swayidle starts the saver on idle, and a key ends it" started_on_idle

# The desktop portal's screenshot: xdg-desktop-portal with its wlroots back end, in a D-Bus
# session of its own, answers without a dialog. The saver is asked to take its picture there.
portal_picture() {
    # The wlroots portal writes its screenshots to that one fixed file.
    if [ -e /tmp/out.png ] && ! user test -w /tmp/out.png; then
        echo "another user's /tmp/out.png keeps xdg-desktop-portal-wlr from answering"
        return 77
    fi
    [ -e /tmp/out.png ] || portal_file_ours=1
    settings GirlNum=10 GirlSize=2 Background=0
    # The wlroots portal serves screen casts too, and does not start without PipeWire; the
    # portal offers screenshots only with an Access implementation (the GTK portal's).
    user_bg "$work/saver.log" env XDG_CURRENT_DESKTOP=sway CHIBI_WAYLAND_SNAPSHOT=portal dbus-run-session -- \
        sh -c 'pipewire & sleep 1; exec "$0" /s' "$saver"
    local pid=$bg
    wait_for 80 mapped_on_all 2 || { echo "not shown"; cat "$work/saver.log"; kill "$pid"; return 1; }
    sleep 1
    user grim -o HEADLESS-1 "$work/out/portal.png" || return 1
    cp "$work/out/portal.png" "$build/wayland-portal.png" 2>/dev/null
    local share
    share=$(differing "$work/out/portal.png" "$work/out/desktop-HEADLESS-1.png")
    user wtype -s 1500 x
    wait_for 50 ended "$pid" || kill "$pid"
    awk -v s="$share" 'BEGIN {exit !(s < 0.25)}' || { echo "$share of the picture differs from the desktop's"; cat "$work/saver.log"; return 1; }
}
check "sway: the desktop portal's screenshot is the desktop's picture" portal_picture

# The pointer: where it enters the saver's surface is its first position, a move of a few pixels
# leaves the saver alone, a longer one ends it, and so does a click. A virtual pointer of our own
# (headless sway has no input device) follows the lines the test writes into a FIFO.
pointer_rule() {
    cp "$build/bin/chibi-wayland-pointer" "$work/pointer" && chmod 755 "$work/pointer"
    local fifo="$work/pointer.in" case moves pid code
    mkfifo "$fifo" && chmod 666 "$fifo"
    user_bg "$work/pointer.log" "$work/pointer" "$fifo"
    local helper=$bg
    exec 5>"$fifo"
    echo "at 400 300 1440 600" >&5
    wait_for 30 grep -q "^done: at" "$work/pointer.log" || { echo "the pointer did not move:"; cat "$work/pointer.log"; exec 5>&-; return 1; }
    settings GirlNum=5
    # Each case: the moves after the saver shows, and whether they end it.
    for case in "by 2 0|by -1 2|stays" "by 12 0|ends" "click|ends"; do
        IFS='|' read -r -a moves <<<"$case"
        local expect=${moves[-1]}
        unset 'moves[-1]'
        user_bg "$work/saver.log" "$saver" /s
        pid=$bg
        wait_for 50 mapped_on_all 2 || { echo "not shown"; kill "$pid"; exec 5>&-; return 1; }
        sleep 1
        kill -0 "$pid" 2>/dev/null || { echo "the pointer's entry ended the saver"; exec 5>&-; return 1; }
        for m in "${moves[@]}"; do echo "$m" >&5; sleep 0.3; done
        if [ "$expect" = stays ]; then
            sleep 1
            kill -0 "$pid" 2>/dev/null || { echo "${moves[*]}: a move of three pixels or less ended the saver"; exec 5>&-; return 1; }
            kill "$pid"
            wait "$pid" 2>/dev/null
            echo "at 400 300 1440 600" >&5
        else
            wait_for 30 ended "$pid" || { echo "${moves[*]} did not end the saver"; kill "$pid"; exec 5>&-; return 1; }
            wait "$pid"
            code=$?
            [ "$code" -eq 0 ] || { echo "${moves[*]}: the saver exited with $code"; exec 5>&-; return 1; }
            echo "at 400 300 1440 600" >&5
        fi
        sleep 0.3
    done
    exec 5>&-
    wait "$helper" 2>/dev/null
    return 0
}
check "sway: the pointer's entry is its first position; a move over three pixels or a click ends the saver" pointer_rule

# The compositor going away ends the saver (as the X server's end does), with a message.
compositor_gone() {
    show_five_girls || return 1
    local pid=$bg
    kill "$sway_pid"
    wait_for 50 ended "$pid" || { echo "the saver outlived its compositor"; kill "$pid"; return 1; }
    wait "$pid"
    local code=$?
    [ "$code" -ne 0 ] && grep -q "closed the connection" "$work/saver.log" ||
        { echo "the saver exited with $code:"; cat "$work/saver.log"; return 1; }
}
check "sway: the compositor's end ends the saver with a message" compositor_gone
unset SWAYSOCK WAYLAND_DISPLAY

# --- KWin, a second compositor ----------------------------------------------------------------
# KWin's binary carries a file capability that makes exec fail here: a copy without it runs.
# KWin offers no screen copy to clients and no virtual keyboard: the saver shows over black, and
# what the compositor is sent tells that it shows full screen and presents frame after frame.
kwin_shows() {
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland" && chmod 755 "$work/kwin_wayland"
    user_bg "$work/kwin.log" dbus-run-session -- "$work/kwin_wayland" --virtual --no-lockscreen \
        --width 1024 --height 768 --socket chibi-kwin
    local kwin=$bg
    if ! wait_for 150 test -S "$run/chibi-kwin"; then
        echo "KWin cannot run here:"
        tail -5 "$work/kwin.log"
        return 77
    fi
    settings GirlNum=10 GirlSize=2
    WAYLAND_DISPLAY=chibi-kwin user_bg "$work/kwin-saver.log" env WAYLAND_DEBUG=client "$saver" /s
    local pid=$bg
    sleep 4
    kill -0 "$pid" 2>/dev/null || { echo "the saver ended on KWin:"; tail -5 "$work/kwin-saver.log"; return 1; }
    kill "$pid"
    wait "$pid" 2>/dev/null
    local commits frames
    commits=$(grep -c 'wl_surface@[0-9]*\.commit()' "$work/kwin-saver.log")
    frames=$(grep -c 'wl_callback@[0-9]*\.done(' "$work/kwin-saver.log")
    # The configure's states: 2 is full screen.
    grep -qE 'xdg_toplevel@[0-9]*\.configure\(1024, 768, array\[' "$work/kwin-saver.log" ||
        { echo "KWin did not make the saver full screen"; grep configure "$work/kwin-saver.log" | head; return 1; }
    [ "$commits" -ge 20 ] && [ "$frames" -ge 20 ] ||
        { echo "only $commits commits and $frames frame callbacks in 4 s"; return 1; }
    kill "$kwin"
    wait "$kwin" 2>/dev/null
    return 0
}
check "KWin: the saver shows full screen and presents on every frame callback" kwin_shows

# A back end no one has is refused with a message.
unknown_backend() {
    local out
    out=$(user env CHIBI_BACKEND=quartz "$saver" /s 2>&1)
    [ $? -ne 0 ] && grep -q "CHIBI_BACKEND must be x11 or wayland" <<<"$out" || { echo "$out"; return 1; }
}
check "an unknown CHIBI_BACKEND is refused with a message" unknown_backend

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] || { printf 'FAILED: %s\n' "${failures[@]}"; exit 1; }
