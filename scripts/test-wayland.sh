#!/usr/bin/env bash
# The saver on real Wayland compositors, headless, as a user runs it: sway (wlroots) with swaybg's
# picture on two outputs, grim for screenshots, wtype for keys, a virtual pointer of our own
# (chibi-wayland-pointer) and swayidle to start it on idle; KWin as a second compositor; the
# desktop portal (xdg-desktop-portal with its wlroots back end) for the desktop's picture. sway
# refuses to run as root, so as root everything runs as nobody. The screenshots are left in the
# build directory (wayland-*.png).
#   scripts/test-wayland.sh [BUILD_DIR]     (default build/, as scripts/test.sh makes it)
# CHIBI_WAYLAND_ONLY=REGEX runs only the checks whose names match it (and sway's start).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || { echo "test-wayland.sh: no build directory ${1:-$top/build}" >&2; exit 1; }
[ -x "$build/bin/chibisaver" ] || { echo "test-wayland.sh: $build/bin/chibisaver is missing: build it first" >&2; exit 1; }
for tool in sway swaybg swaymsg grim wtype swayidle kwin_wayland dbus-run-session convert compare; do
    command -v "$tool" >/dev/null || { echo "test-wayland.sh: $tool is missing (scripts/install-deps.sh --test installs it)" >&2; exit 1; }
done

# shellcheck source=checks.sh
. "$top/scripts/checks.sh"
check() {  # check NAME COMMAND...: runs one check and counts it; status 77 is a skip with its reason
    local name=$1 code
    shift
    if [ -n "${CHIBI_WAYLAND_ONLY:-}" ] && [[ "$name" != "sway starts"* ]] && ! grep -qE -- "$CHIBI_WAYLAND_ONLY" <<<"$name"; then
        return 0
    fi
    "$@"
    code=$?
    if ! counted "$name" "$code"; then
        # A saver the failed check left (one under a session bus of its own, say) would take the
        # next checks' keys and pointer: it goes now.
        local p
        for p in $(marked); do [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$saver" ] && kill "$p" 2>/dev/null; done
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-wayland.XXXXXX")
chmod 755 "$work"
# Every process the test starts as the user carries this mark in its environment, and so do the
# ones they start in turn (D-Bus services, swaybg): the end of the test ends exactly those.
mark="CHIBI_WAYLAND_TEST=$work"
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
# The saver ends with 0 within a few seconds; else it is ended and the case fails.
ends_with_0() {  # ends_with_0 PID WHAT
    wait_for 50 ended "$1" || { echo "$2 did not end the saver"; kill "$1"; return 1; }
    wait "$1"
    local code=$?
    [ "$code" -eq 0 ] || { echo "$2: the saver exited with $code"; tail -3 "$work/saver.log"; return 1; }
}

# --- sway, headless, two outputs -------------------------------------------------------------
# The desktop: a gradient from swaybg on the first output, a solid colour on the second.
convert -size 320x200 gradient:'#d02020'-'#2040e0' "$work/wall.png" && chmod 644 "$work/wall.png"
cat >"$work/sway.conf" <<EOF
xwayland disable
output HEADLESS-1 mode 800x600 position 0 0 bg $work/wall.png stretch
output HEADLESS-2 mode 640x480 position 800 0 bg #208020 solid_color
# The monitors plugged in while she shows (swaymsg create_output).
output HEADLESS-3 mode 640x480 position 1440 0 bg #2020a0 solid_color
output HEADLESS-4 mode 640x480 position 2080 0 bg #a02020 solid_color
# A change of focus leaves the pointer where it is: a key on another output is only a key.
mouse_warping none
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
    # portal offers screenshots only with an Access implementation (the GTK portal's). As in a
    # session, the portal runs before the saver asks it: started on demand it loads every
    # desktop's implementation first, which under load takes longer than the saver waits.
    user_bg "$work/saver.log" env XDG_CURRENT_DESKTOP=sway CHIBI_WAYLAND_SNAPSHOT=portal dbus-run-session -- \
        sh -c 'pipewire & sleep 1
            gdbus call --session --timeout 30 --dest org.freedesktop.portal.Desktop \
                --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
                org.freedesktop.portal.Screenshot version >/dev/null
            exec "$0" /s' "$saver"
    local pid=$bg
    # (The portal's start comes first: the saver's own wait for it is three seconds.)
    wait_for 300 mapped_on_all 2 || { echo "not shown"; cat "$work/saver.log"; kill "$pid"; return 1; }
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
    echo "at 100 100 1440 600" >&5
    wait_for 30 grep -q "^done: at" "$work/pointer.log" || { echo "the pointer did not move:"; cat "$work/pointer.log"; exec 5>&-; return 1; }
    settings GirlNum=5
    # Each case: the first output's scale, the moves after the saver shows (in the compositor's
    # logical pixels), and whether they end it. At scale 2 a logical pixel is two of the
    # output's: three pixels are counted on the output itself.
    local scale=1
    for case in "1|by 2 0|by -1 2|stays" "1|by 12 0|ends" "1|click|ends" "2|by 1 0|stays" "2|by 2 0|ends"; do
        IFS='|' read -r -a moves <<<"$case"
        local expect=${moves[-1]}
        unset 'moves[-1]'
        if [ "${moves[0]}" != "$scale" ]; then
            scale=${moves[0]}
            user swaymsg output HEADLESS-1 scale "$scale" >/dev/null
            sleep 0.5
            echo "at 100 100 1440 600" >&5
        fi
        unset 'moves[0]'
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
            echo "at 100 100 1440 600" >&5
        else
            wait_for 30 ended "$pid" || { echo "${moves[*]} did not end the saver"; kill "$pid"; exec 5>&-; return 1; }
            wait "$pid"
            code=$?
            [ "$code" -eq 0 ] || { echo "${moves[*]}: the saver exited with $code"; exec 5>&-; return 1; }
            echo "at 100 100 1440 600" >&5
        fi
        sleep 0.3
    done
    user swaymsg output HEADLESS-1 scale 1 >/dev/null
    exec 5>&-
    wait "$helper" 2>/dev/null
    return 0
}
check "sway: the pointer's entry is its first position; a move over three device pixels or a click ends the saver" pointer_rule

# The saver's own frame callbacks: no surface asks for the next frame before the compositor has
# said its last one is done (every commit is paced by them), and there are some.
paced() {  # paced WAYLAND_DEBUG-LOG
    awk '
        function id(pattern) { match($0, pattern); return substr($0, RSTART, RLENGTH) }
        /-> wl_surface@[0-9]+\.frame\(/ {
            s = id("wl_surface@[0-9]+"); c = id("wl_callback@[0-9]+")
            if (pending[s] != "") early++
            pending[s] = c; of[c] = s; frames++; next
        }
        /-> wl_surface@[0-9]+\.destroy\(/ { pending[id("wl_surface@[0-9]+")] = ""; next }
        / wl_callback@[0-9]+\.done\(/ { c = id("wl_callback@[0-9]+"); if (c in of) { pending[of[c]] = ""; delete of[c] } }
        END {
            if (frames < 4 || early) printf "%d frames asked for, %d of them before the last was done\n", frames, early
            exit !(frames >= 4 && !early)
        }' "$1"
}

# Layouts as the compositor has them: each output shows its own part of her screen in its own
# device pixels, with the girls moving on each (what changes reaches the rows of an output below
# another), commits paced by frame callbacks (a slow output's few), and a key ends her. Her
# resident memory on each is printed.
layouts() {
    local case name set undo
    for case in "one below another|output HEADLESS-2 position 0 600|output HEADLESS-2 position 800 0" \
        "far apart|output HEADLESS-2 position 30000 30000|output HEADLESS-2 position 800 0" \
        "farther apart|output HEADLESS-2 position 100000 100000|output HEADLESS-2 position 800 0" \
        "scale 2|output HEADLESS-1 scale 2|output HEADLESS-1 scale 1" \
        "a slow output, 2 Hz|output HEADLESS-1 mode --custom 800x600@2Hz|output HEADLESS-1 mode 800x600"; do
        IFS='|' read -r name set undo <<<"$case"
        user swaymsg "$set" >/dev/null || { echo "$name: sway refused '$set'"; return 1; }
        layout_case || { user swaymsg "$undo" >/dev/null; return 1; }
        user swaymsg "$undo" >/dev/null
        sleep 0.5
    done
}
layout_case() {  # one of layouts' cases: $name, the layout set
    local pid out share code hwm
    sleep 1
    for out in HEADLESS-1 HEADLESS-2; do user grim -o "$out" "$work/out/desktop-$out.png" || return 1; done
    settings GirlNum=30 GirlSize=2 Background=0
    user_bg "$work/saver.log" env WAYLAND_DEBUG=client "$saver" /s
    pid=$bg
    wait_for 50 mapped_on_all 2 || { echo "$name: not shown"; tail -3 "$work/saver.log"; kill "$pid"; return 1; }
    sleep 1.5
    for out in HEADLESS-1 HEADLESS-2; do user grim -o "$out" "$work/out/one-$out.png" || return 1; done
    sleep 0.7
    for out in HEADLESS-1 HEADLESS-2; do
        user grim -o "$out" "$work/out/two-$out.png" || return 1
        share=$(differing "$work/out/one-$out.png" "$work/out/desktop-$out.png")
        awk -v s="$share" 'BEGIN {exit !(s > 0.002 && s < 0.25)}' ||
            { echo "$name: on $out $share of the picture differs from the desktop's"; kill "$pid"; return 1; }
        [ "$(differing "$work/out/two-$out.png" "$work/out/one-$out.png")" != 0.0000 ] ||
            { echo "$name: nothing moved on $out"; kill "$pid"; return 1; }
    done
    cp "$work/out/two-HEADLESS-2.png" "$build/wayland-layout-${name%%,*}.png" 2>/dev/null
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
    echo "figure: $name: at most $hwm kB resident"
    user wtype -s 1500 x
    wait_for 50 ended "$pid" || { echo "$name: a key did not end the saver"; kill "$pid"; return 1; }
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || { echo "$name: the saver exited with $code"; grep -v '^\[' "$work/saver.log" | tail -3; return 1; }
    paced "$work/saver.log" || { echo "$name: commits not paced by frame callbacks"; return 1; }
    if [ "$name" = "scale 2" ]; then
        grep -q 'set_buffer_scale(2)' "$work/saver.log" || { echo "scale 2: not drawn in device pixels"; return 1; }
    fi
}
check "sway: outputs below, far apart, of scale 2 or slow each show her in their own pixels, paced by their frames" layouts

# Starts the saver with five girls and waits until it shows on COUNT outputs; its pid is in $bg.
show_on() {  # show_on COUNT
    settings GirlNum=5
    user_bg "$work/saver.log" "$saver" /s
    wait_for 50 mapped_on_all "$1" || { echo "not shown on $1 outputs"; kill "$bg"; return 1; }
    sleep 0.5
}
black() {  # black OUTPUT: grim's picture of it is all black
    user grim -o "$1" "$work/out/cover.png" &&
        [ "$(convert "$work/out/cover.png" -format '%[fx:maxima]' info:)" = 0 ]
}
# Monitors plugged in and unplugged while she shows (an output made, enabled or disabled): one
# case for each.
plugged_in_then_moved_to() {
    cp "$build/bin/chibi-wayland-pointer" "$work/pointer" && chmod 755 "$work/pointer"
    local fifo="$work/plug.in" helper
    rm -f "$fifo" && mkfifo "$fifo" && chmod 666 "$fifo"
    user_bg "$work/plug.log" "$work/pointer" "$fifo"
    helper=$bg
    exec 5>"$fifo"
    echo "at 100 100 1440 600" >&5
    show_on 2 || { exec 5>&-; return 1; }
    local pid=$bg
    user swaymsg create_output >/dev/null
    wait_for 50 mapped_on_all 3 || { echo "the new output got no surface"; kill "$pid"; exec 5>&-; return 1; }
    sleep 0.5
    black HEADLESS-3 || { echo "the new output shows the desktop"; kill "$pid"; exec 5>&-; return 1; }
    kill -0 "$pid" 2>/dev/null || { echo "the new output ended the saver"; exec 5>&-; return 1; }
    echo "at 1700 200 2080 600" >&5
    ends_with_0 "$pid" "a move onto the new output"
    local ok=$?
    exec 5>&-
    wait "$helper" 2>/dev/null
    return $ok
}
check "sway: an output plugged in while she shows is covered black, and a move onto it ends her" plugged_in_then_moved_to

plugged_in_then_key() {
    show_on 3 || return 1
    local pid=$bg
    user swaymsg create_output >/dev/null
    wait_for 50 mapped_on_all 4 || { echo "the new output got no surface"; kill "$pid"; return 1; }
    sleep 0.5
    black HEADLESS-4 || { echo "the new output shows the desktop"; kill "$pid"; return 1; }
    # The keyboard goes there (a user's binding); the pointer stays where it was.
    user swaymsg focus output HEADLESS-4 >/dev/null
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || { echo "the focus's move ended the saver"; return 1; }
    user wtype -s 1500 x
    ends_with_0 "$pid" "a key on the new output"
}
check "sway: an output plugged in while she shows takes the keyboard, and a key there ends her" plugged_in_then_key

# An output unplugged. sway keeps its own outputs while they are disabled; a sway nested in this
# one, whose outputs are windows here, loses one for good when its window closes.
unplugged() {
    printf 'xwayland disable\n' >"$work/inner.conf" && chmod 644 "$work/inner.conf"
    user_bg "$work/inner.log" env WLR_BACKENDS=wayland WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        WLR_WL_OUTPUTS=2 sway -c "$work/inner.conf"
    local inner=$bg
    wait_for 100 eval 'ls "$run"/sway-ipc.*."$inner".sock >/dev/null 2>&1' ||
        { echo "no nested sway:"; tail -3 "$work/inner.log"; kill "$inner"; return 1; }
    local sock display
    sock=$(ls "$run"/sway-ipc.*."$inner".sock)
    display=$(ls "$run" | grep -E '^wayland-[0-9]+$' | grep -vxF "$WAYLAND_DISPLAY" | head -1)
    outer_sock=$SWAYSOCK WAYLAND_DISPLAY=$display SWAYSOCK=$sock unplugged_in
    local ok=$?
    kill "$inner" 2>/dev/null
    wait "$inner" 2>/dev/null
    return $ok
}
unplugged_in() {  # with WAYLAND_DISPLAY and SWAYSOCK the nested sway's, outer_sock this one's
    wait_for 50 eval '[ "$(user swaymsg -t get_outputs | grep -c "\"name\"")" -eq 2 ]' ||
        { echo "the nested sway has no two outputs"; return 1; }
    show_on 2 || return 1
    local pid=$bg
    SWAYSOCK=$outer_sock user swaymsg '[title="wlroots - WL-2"] kill' >/dev/null
    wait_for 50 eval '[ "$(mapped)" -le 1 ]' || { echo "her surface on the output unplugged stayed"; kill "$pid"; return 1; }
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || { echo "the output's end ended the saver:"; tail -3 "$work/saver.log"; return 1; }
    user wtype -s 1500 x
    ends_with_0 "$pid" "a key after an output went"
}
check "sway: an output unplugged while she shows takes her surface along; she goes on, and a key ends her" unplugged

# An output disabled under the pointer (sway keeps it, and moves her surface there elsewhere).
pointer_output_disabled() {
    local fifo="$work/unplug.in" helper
    rm -f "$fifo" && mkfifo "$fifo" && chmod 666 "$fifo"
    user_bg "$work/unplug.log" "$work/pointer" "$fifo"
    helper=$bg
    exec 5>"$fifo"
    echo "at 1700 200 2720 600" >&5
    show_on 4 || { exec 5>&-; return 1; }
    local pid=$bg
    user swaymsg output HEADLESS-3 disable >/dev/null
    sleep 1
    # The pointer moves to an output that is left: she may end on that move, or go on until a key.
    kill -0 "$pid" 2>/dev/null && user wtype -s 1500 x
    ends_with_0 "$pid" "the pointer's output gone, then a key"
    local ok=$?
    exec 5>&-
    wait "$helper" 2>/dev/null
    return $ok
}
check "sway: the output under the pointer disabled while she shows: no crash, and she ends with 0" pointer_output_disabled
user swaymsg output HEADLESS-3 enable >/dev/null

# Keys held as she gets the keyboard are no presses of hers: their release leaves her running.
held_key() {
    settings GirlNum=5
    user_bg "$work/wtype.log" wtype -P a -s 4000 -p a
    local typist=$bg
    sleep 0.3
    user_bg "$work/saver.log" "$saver" /s
    local pid=$bg
    wait_for 30 mapped_on_all 2 || { echo "not shown"; kill "$pid" "$typist"; return 1; }
    wait "$typist"
    sleep 1
    kill -0 "$pid" 2>/dev/null || { echo "the release of a key held before she showed ended the saver"; return 1; }
    user wtype -s 1500 x
    ends_with_0 "$pid" "a key after the held one"
}
check "sway: a key held as she shows does not end her on its release; the next key does" held_key

# The compositor going away ends the saver (as the X server's end does), with a message: ended,
# and stopped first (the saver waits for frames that never come, and has nothing to send when the
# compositor's end comes).
compositor_gone() {  # compositor_gone SIGNALS...
    show_five_girls || return 1
    local pid=$bg signal
    for signal in "$@"; do
        kill -"$signal" "$sway_pid"
        sleep 1
    done
    wait "$sway_pid"
    wait_for 50 ended "$pid" || { echo "the saver outlived its compositor"; kill "$pid"; return 1; }
    wait "$pid"
    local code=$?
    [ "$code" -ne 0 ] && grep -q "closed the connection" "$work/saver.log" ||
        { echo "the saver exited with $code:"; cat "$work/saver.log"; return 1; }
}
check "sway: the compositor's end ends the saver with a message" compositor_gone TERM
ended "$sway_pid" && check "sway starts again" start_sway
# (The shell's word on the compositor it killed is not shown.)
check "sway: the compositor stopped, then killed, ends the saver with a message" compositor_gone STOP KILL 2>/dev/null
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

checks_summary || exit 1
