#!/usr/bin/env bash
# The real saver, as a user runs it, on an Xvfb screen of 1920x1080 and of 3840x2160: our Linux
# build (build/bin/chibisaver /s) against our Windows build under Wine (build-win/bin/chibisaver.scr
# /s), one after the other, each for SECONDS seconds (default 20) after a settling time, at three
# settings: the defaults (no settings file: 1 girl, size 1, 10 ms), and 50 girls of size 4 and of
# size 10, 10 ms, over the desktop. Prints, per run, the CPU used (from /proc: every process of the
# side, and the X server's share on top), the frames a second, the CPU per frame (the side's and
# the X server's together) and the peak resident memory (the sum of the side's processes' peaks),
# then the ratios Linux/Wine, per second and per frame.
#
# Frames are counted as the X server sees them: build/bin/chibisaver-frame-counter hears of every
# image put through the RECORD extension, and both sides present a frame as one put, so both are
# counted alike and neither is changed for it (the saver starts its next tick a timer period after
# each paint, so a cheaper frame brings more frames a second: the cost of one frame is the fair
# measure).
#
# Then the native Wayland back end on sway (headless, pixman, one 1920x1080 output, swaybg's
# picture) beside the X11 path on an Xvfb of the same size, in the same run, at the defaults and
# at 50 girls of size 4: the CPU of the saver and of the display server (sway and swaybg, or
# Xvfb), and the ratio Wayland/X11 of the two together. sway refuses to run as root: as root, sway
# and its saver run as nobody. PARTS chooses what runs: "wine wayland" (the default), or any of
# "wine", "wayland" and "gnome" (the GNOME row below).
#   bench/whole-program.sh [SECONDS] [PARTS]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
parts=${2:-wine wayland}
settle=3
linux_saver="$top/build/bin/chibisaver"
frame_counter="$top/build/bin/chibisaver-frame-counter"
win_build="$top/build-win"
needed=("$linux_saver" "$frame_counter")
[[ " $parts " == *" wine "* ]] && needed+=("$win_build/bin/chibisaver.scr")
for f in "${needed[@]}"; do
    [ -f "$f" ] || { echo "whole-program.sh: $f is missing: build it first (scripts/test.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-whole.XXXXXX")
# shellcheck source=../tests/wine/lib.sh
. "$top/tests/wine/lib.sh"
cleanup() {
    [ -n "${saver_pid:-}" ] && kill "$saver_pid" 2>/dev/null
    [ -n "${holder_pid:-}" ] && kill "$holder_pid" 2>/dev/null
    [ -n "${sway_pid:-}" ] && kill "$sway_pid" 2>/dev/null
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
hz=$(getconf CLK_TCK)

# The processes of one side: those whose environment holds MARK (exactly, as NAME=VALUE).
side_pids() {
    local mark=$1 p
    for p in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$mark" && echo "${p#/proc/}"
    done
}
# Clock ticks of user and system time of the given processes, summed.
cpu_ticks() {
    local total=0 p fields
    for p in "$@"; do
        fields=$(sed 's/^.*) //' "/proc/$p/stat" 2>/dev/null) || continue
        # After the command: state is field 1, utime field 12, stime field 13.
        set -- $fields
        total=$((total + ${12} + ${13}))
    done
    echo "$total"
}
peak_kib() {
    local total=0 p v
    for p in "$@"; do
        v=$(awk '/^VmHWM:/ {print $2}' "/proc/$p/status" 2>/dev/null) || continue
        total=$((total + ${v:-0}))
    done
    echo "$total"
}

# Measures the side marked MARK for $seconds after $settle: sets cpu (%), xcpu (%), peak (MiB),
# fps (frames a second, as the X server counts puts) and frame_ms (the side's and the display
# server's CPU per frame, ms). The display server is Xvfb, or the processes in $server_pids where
# they are set.
measure() {
    local mark=$1 pids x0 x1 t0 t1 start end counter frames servers=${server_pids:-$xvfb_pid}
    sleep "$settle"
    pids=$(side_pids "$mark")
    "$frame_counter" "$seconds" >"$work/frames" 2>"$work/frames.log" &
    counter=$!
    t0=$(cpu_ticks $pids)
    x0=$(cpu_ticks $servers)
    start=$(date +%s.%N)
    sleep "$seconds"
    # Processes that started meanwhile count whole; the ones seen at the start keep their base.
    local later
    later=$(side_pids "$mark")
    t1=$(cpu_ticks $later)
    x1=$(cpu_ticks $servers)
    end=$(date +%s.%N)
    wait "$counter" || { cat "$work/frames.log" >&2; exit 1; }
    frames=$(awk '$1 == "frames" {print $2}' "$work/frames")
    peak=$(( $(peak_kib $later) / 1024 ))
    cpu=$(awk -v a="$t0" -v b="$t1" -v s="$start" -v e="$end" -v hz="$hz" 'BEGIN {printf "%.1f", (b - a) * 100 / hz / (e - s)}')
    xcpu=$(awk -v a="$x0" -v b="$x1" -v s="$start" -v e="$end" -v hz="$hz" 'BEGIN {printf "%.1f", (b - a) * 100 / hz / (e - s)}')
    fps=$(awk -v f="$frames" -v s="$seconds" 'BEGIN {printf "%.1f", f / s}')
    # CPU % of one core over a second is ms per second over ten; per frame, over the frames.
    frame_ms=$(awk -v c="$cpu" -v x="$xcpu" -v f="$fps" 'BEGIN {if (f > 0) printf "%.2f", (c + x) * 10 / f; else print "-"}')
}

write_settings() {
    local file=$1 setting=$2
    rm -f "$file"
    case $setting in
    size4 | size10)
        printf '[Config]\r\nGirlNum=50\r\nGirlSize=%s\r\nGirlSpeed=10\r\nBackground=0\r\n' "${setting#size}" >"$file"
        ;;
    girls20)
        printf '[Config]\r\nGirlNum=20\r\nGirlSize=2\r\nGirlSpeed=10\r\nBackground=0\r\n' >"$file"
        ;;
    esac
}

run_linux() {
    local setting=$1
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p "$XDG_CONFIG_HOME/chibisaver"
    write_settings "$XDG_CONFIG_HOME/chibisaver/chibisaver.INI" "$setting"
    # The mark is this run's own: another run of this script on the machine marks its savers too.
    CHIBI_WHOLE_RUN="$work" "$linux_saver" /s >"$work/linux.log" 2>&1 &
    saver_pid=$!
    measure "CHIBI_WHOLE_RUN=$work"
    kill "$saver_pid" 2>/dev/null
    wait "$saver_pid" 2>/dev/null
    saver_pid=
}

run_wine() {
    local setting=$1
    write_settings "$windir/chibisaver.INI" "$setting"
    wine "$win_build/bin/chibisaver.scr" /s >"$work/wine.log" 2>&1 &
    saver_pid=$!
    measure "WINEPREFIX=$WINEPREFIX"
    kill "$saver_pid" 2>/dev/null
    wait "$saver_pid" 2>/dev/null
    saver_pid=
    # Wine's own processes stay for the next run; the saver's process goes with its window.
    for _ in $(seq 1 50); do has_window chibisaver.scr || break; sleep 0.1; done
}

rows=()
[[ " $parts " == *" wine "* ]] && wine_screens="1920x1080 3840x2160" || wine_screens=
for screen in $wine_screens; do
    echo "Screen $screen..." >&2
    start_xvfb "$screen" || exit 1
    # Something to snapshot: the root window in a pattern of its own. A client holds on to the
    # server meanwhile, which would otherwise start afresh (and black) when its last client leaves.
    xev -root >/dev/null 2>&1 &
    holder_pid=$!
    xsetroot -mod 16 16 -fg '#3a6ea5' -bg '#d8d8d8' 2>/dev/null || true
    start_wine || { echo "wineboot failed" >&2; exit 1; }
    mkdir -p "$WINEPREFIX/drive_c/Program Files"
    cp -r "$win_build/share/chibisaver/drive_c/Program Files/kumorine2" "$WINEPREFIX/drive_c/Program Files/"
    for setting in defaults size4 size10; do
        case $setting in
        defaults) label="defaults (1 girl, size 1, 10 ms)" ;;
        *) label="50 girls, size ${setting#size}, 10 ms, desktop" ;;
        esac
        row="$screen|$label"
        # One function a side; each leaves its figures in cpu, xcpu, fps, frame_ms and peak.
        for side in run_linux run_wine; do
            "$side" "$setting"
            row+="|$cpu|$xcpu|$fps|$frame_ms|$peak"
        done
        rows+=("$row")
    done
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
    holder_pid=
    stop_all
    unset WINEPREFIX
done

# --- Wayland beside X11 ------------------------------------------------------------------------
wayland_rows=()
run_wayland() {
    local setting=$1
    write_settings "$wl_home/.config/chibisaver/chibisaver.INI" "$setting"
    [ "$setting" = defaults ] || chmod 644 "$wl_home/.config/chibisaver/chibisaver.INI"
    "${as_user[@]}" env -i HOME="$wl_home" XDG_RUNTIME_DIR="$wl_run" PATH=/usr/bin:/bin WAYLAND_DISPLAY="$wl_display" \
        SDL_AUDIODRIVER=dummy CHIBI_WHOLE_RUN="$work/wayland" "$wl_saver" /s >"$work/wayland.log" 2>&1 &
    saver_pid=$!
    server_pids="$sway_pid $(pgrep -P "$sway_pid" swaybg)" measure "CHIBI_WHOLE_RUN=$work/wayland"
    kill "$saver_pid" 2>/dev/null
    wait "$saver_pid" 2>/dev/null
    saver_pid=
    grep -q "trying SDL" "$work/wayland.log" && { echo "the saver did not run on its Wayland back end:" >&2; cat "$work/wayland.log" >&2; }
}
if [[ " $parts " == *" wayland "* ]]; then
    screen=1920x1080
    echo "Wayland and X11, $screen..." >&2
    # The Wayland side's user, and a copy of the saver it can reach.
    as_user=()
    chmod 755 "$work"
    wl_home="$work/wl-home" wl_run="$work/wl-run"
    mkdir -p "$wl_home/.config/chibisaver" "$wl_run"
    wl_saver="$linux_saver"
    if [ "$(id -u)" -eq 0 ]; then
        cmake --install "$top/build" --prefix "$work/wl-prefix" >/dev/null || exit 1
        wl_saver="$work/wl-prefix/bin/chibisaver"
        chown -R 65534:65534 "$wl_home" "$wl_run"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    chmod 700 "$wl_run"
    convert -size 64x64 pattern:checkerboard -fill '#3a6ea5' -opaque black "$work/wall.png" && chmod 644 "$work/wall.png"
    printf 'xwayland disable\noutput HEADLESS-1 mode %s bg %s tile\n' "$screen" "$work/wall.png" >"$work/sway.conf"
    chmod 644 "$work/sway.conf"
    "${as_user[@]}" env -i HOME="$wl_home" XDG_RUNTIME_DIR="$wl_run" PATH=/usr/bin:/bin WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    for _ in $(seq 100); do wl_display=$(ls "$wl_run" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -1); [ -n "$wl_display" ] && break; sleep 0.1; done
    [ -n "$wl_display" ] || { echo "sway did not start:" >&2; cat "$work/sway.log" >&2; exit 1; }
    sleep 1
    start_xvfb "$screen" || exit 1
    xev -root >/dev/null 2>&1 &
    holder_pid=$!
    xsetroot -mod 16 16 -fg '#3a6ea5' -bg '#d8d8d8' 2>/dev/null || true
    for setting in defaults size4; do
        label=$([ "$setting" = defaults ] && echo "defaults (1 girl, size 1, 10 ms)" || echo "50 girls, size 4, 10 ms, desktop")
        run_linux "$setting"
        x_cpu=$cpu x_srv=$xcpu
        run_wayland "$setting"
        wayland_rows+=("$screen|$label|$x_cpu|$x_srv|$cpu|$xcpu")
    done
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
    holder_pid=
    kill "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
    sway_pid=
    stop_all
fi

# --- GNOME beside X11 ----------------------------------------------------------------------------
# gnome-shell headless (mutter draws with software OpenGL) on one virtual monitor, beside Xvfb of
# the same size: the shell alone, the shell under the bench's own floor client (a full-screen
# wl_shm surface that changes one pixel a frame; then the whole surface, which tells whether the
# shell's cost follows the damage at all), and the saver with 20 girls of size 2 over the desktop.
gnome_rows=()
run_gnome() {  # run_gnome LABEL COMMAND...: COMMAND as the GNOME side's user, measured with the shell
    local label=$1
    shift
    if [ $# -gt 0 ]; then
        "${as_user[@]}" env -i HOME="$gn_home" XDG_RUNTIME_DIR="$gn_run" PATH=/usr/bin:/bin WAYLAND_DISPLAY="$gn_display" \
            DBUS_SESSION_BUS_ADDRESS="$gn_bus" XDG_CURRENT_DESKTOP=GNOME SDL_AUDIODRIVER=dummy \
            CHIBI_WHOLE_RUN="$work/gnome" "$@" >"$work/gnome-client.log" 2>&1 &
        saver_pid=$!
    fi
    server_pids="$gn_shell" measure "CHIBI_WHOLE_RUN=$work/gnome"
    if [ $# -gt 0 ]; then
        kill "$saver_pid" 2>/dev/null
        wait "$saver_pid" 2>/dev/null
        saver_pid=
    fi
    # The floor client says how many frames it presented a second.
    local fps
    fps=$(awk '$1 == "fps" {print $2}' "$work/gnome-client.log" 2>/dev/null)
    gnome_rows+=("$label|$cpu|$xcpu|${fps:--}")
}
if [[ " $parts " == *" gnome "* ]]; then
    screen=1280x800
    echo "GNOME and X11, $screen..." >&2
    floor="$top/build/bin/chibisaver-shm-floor"
    [ -x "$floor" ] || { echo "whole-program.sh: $floor is missing: build it first" >&2; exit 1; }
    as_user=()
    chmod 755 "$work"
    gn_home="$work/gn-home" gn_run="$work/gn-run"
    mkdir -p "$gn_home/.config/chibisaver" "$gn_run" "$work/gn-bin"
    cp "$floor" "$work/gn-bin/" && chmod 755 "$work/gn-bin/chibisaver-shm-floor"
    gn_saver="$linux_saver"
    if [ "$(id -u)" -eq 0 ]; then
        cmake --install "$top/build" --prefix "$work/gn-prefix" >/dev/null || exit 1
        gn_saver="$work/gn-prefix/bin/chibisaver"
        chown -R 65534:65534 "$gn_home" "$gn_run"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    chmod 700 "$gn_run"
    convert -size 64x64 pattern:checkerboard -fill '#3a6ea5' -opaque black "$work/gn-wall.png" && chmod 644 "$work/gn-wall.png"
    gn_env=(env -i HOME="$gn_home" XDG_RUNTIME_DIR="$gn_run" PATH=/usr/bin:/bin XDG_CURRENT_DESKTOP=GNOME
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$gn_run/system-bus" "CHIBI_WHOLE_GNOME=$work")
    # The stand-in system bus (the shell asks it for logind), then the shell in a session bus of its own.
    "${as_user[@]}" "${gn_env[@]}" dbus-daemon --session --nofork --address="unix:path=$gn_run/system-bus" >/dev/null 2>&1 &
    "${as_user[@]}" "${gn_env[@]}" dbus-run-session -- sh -c '
        echo "$DBUS_SESSION_BUS_ADDRESS" >"$0.new" && mv "$0.new" "$0"
        gsettings set org.gnome.desktop.background picture-uri "file://$1"
        gsettings set org.gnome.desktop.background picture-options wallpaper
        gsettings set org.gnome.desktop.lockdown disable-lock-screen true
        exec gnome-shell --headless --wayland --no-x11 --virtual-monitor "$2"' \
        "$gn_run/bus-address" "$work/gn-wall.png" "$screen" >"$work/gnome-shell.log" 2>&1 &
    for _ in $(seq 300); do
        gn_display=$(ls "$gn_run" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -1)
        gn_shell=$(pgrep -u "$([ "$(id -u)" -eq 0 ] && echo 65534 || id -u)" -x gnome-shell | while read -r p; do
            tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "CHIBI_WHOLE_GNOME=$work" && echo "$p"; done | head -1)
        [ -n "$gn_display" ] && [ -n "$gn_shell" ] && [ -s "$gn_run/bus-address" ] && break
        sleep 0.1
    done
    [ -n "$gn_display" ] && [ -n "$gn_shell" ] || { echo "gnome-shell did not start:" >&2; tail -5 "$work/gnome-shell.log" >&2; exit 1; }
    gn_bus=$(cat "$gn_run/bus-address")
    gn_call() { "${as_user[@]}" "${gn_env[@]}" DBUS_SESSION_BUS_ADDRESS="$gn_bus" gdbus call --session "$@" >/dev/null 2>&1; }
    # Out of the overview the shell starts in, and the user's yes to screenshots, so that she
    # walks over the desktop's picture as the X11 side does.
    sleep 2
    gn_call -d org.gnome.Shell -o /org/gnome/Shell -m org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>'
    gn_call -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['yes']"
    sleep 1
    write_settings "$gn_home/.config/chibisaver/chibisaver.INI" girls20
    chmod 644 "$gn_home/.config/chibisaver/chibisaver.INI"
    start_xvfb "$screen" || exit 1
    xev -root >/dev/null 2>&1 &
    holder_pid=$!
    xsetroot -mod 16 16 -fg '#3a6ea5' -bg '#d8d8d8' 2>/dev/null || true
    run_gnome "the shell alone"
    run_gnome "floor: the whole surface a frame" "$work/gn-bin/chibisaver-shm-floor" full
    # The floor and her twice, one after the other: the shell's cost drifts by more than her
    # share of it within a minute, and the mean of the pairs is what the ratio takes.
    for pass in 1 2; do
        run_gnome "floor: one pixel a frame ($pass)" "$work/gn-bin/chibisaver-shm-floor" pixel
        run_gnome "her: 20 girls, size 2, 10 ms, desktop ($pass)" "$gn_saver" /s
        grep -q "trying SDL" "$work/gnome-client.log" && { echo "the saver did not run on its Wayland back end:" >&2; cat "$work/gnome-client.log" >&2; }
    done
    run_linux girls20
    gn_x_cpu=$cpu gn_x_srv=$xcpu
    kill "$holder_pid" 2>/dev/null
    wait "$holder_pid" 2>/dev/null
    holder_pid=
    for p in $(side_pids "CHIBI_WHOLE_GNOME=$work"); do kill "$p" 2>/dev/null; done
    stop_all
fi

echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); ${seconds} s per run"
if [ ${#wayland_rows[@]} -gt 0 ]; then
    echo
    echo "| screen | setting | X11 saver CPU % | + Xvfb % | Wayland saver CPU % | + sway % | CPU ratio Wayland/X11 (with server) |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for r in "${wayland_rows[@]}"; do
        IFS='|' read -r screen label xc xs wc ws <<<"$r"
        ratio=$(awk -v a="$wc" -v b="$ws" -v c="$xc" -v d="$xs" 'BEGIN {if (c + d > 0) printf "%.3f", (a + b) / (c + d); else print "-"}')
        echo "| $screen | $label | $xc | $xs | $wc | $ws | $ratio |"
    done
fi
if [ ${#gnome_rows[@]} -gt 0 ]; then
    echo
    echo "| GNOME, 1280x800 | client CPU % | gnome-shell CPU % | client frames/s |"
    echo "|---|---:|---:|---:|"
    for r in "${gnome_rows[@]}"; do
        IFS='|' read -r label c s f <<<"$r"
        echo "| $label | $c | $s | $f |"
        case $label in
        "floor: one pixel"*) floor_shell=$(awk -v a="${floor_shell:-0}" -v b="$s" 'BEGIN {print a + b / 2}') ;;
        "her:"*)
            her_cpu=$(awk -v a="${her_cpu:-0}" -v b="$c" 'BEGIN {print a + b / 2}')
            her_shell=$(awk -v a="${her_shell:-0}" -v b="$s" 'BEGIN {print a + b / 2}')
            ;;
        esac
    done
    echo "| X11 peer (Xvfb, same size and scene): her | $gn_x_cpu | Xvfb $gn_x_srv | - |"
    echo
    awk -v h="$her_cpu" -v x="$gn_x_cpu" -v hs="$her_shell" -v f="$floor_shell" -v xs="$gn_x_srv" 'BEGIN {
        printf "her process (mean of two), GNOME / X11: %.2f (target at most 1.2)\n", (x > 0 ? h / x : 0)
        printf "the shell above its floor (means of two) (%.1f %% - %.1f %%), over Xvfb'"'"'s %.1f %%: %.2f (target at most 1.2)\n", hs, f, xs,
            (xs > 0 ? (hs - f) / xs : 0)
    }'
fi
[ ${#rows[@]} -gt 0 ] || exit 0
echo
echo "| screen | setting | Linux CPU % | + X server % | Linux frames/s | Linux ms/frame | Linux peak MiB | Wine CPU % | + X server % | Wine frames/s | Wine ms/frame | Wine peak MiB | CPU ratio per second | per frame | peak ratio |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for r in "${rows[@]}"; do
    IFS='|' read -r screen label lc lx lf lm lp wc wx wf wm wp <<<"$r"
    ratio=$(awk -v a="$lc" -v b="$lx" -v c="$wc" -v d="$wx" 'BEGIN {if (c + d > 0) printf "%.3f", (a + b) / (c + d); else print "-"}')
    fratio=$(awk -v a="$lm" -v b="$wm" 'BEGIN {if (a != "-" && b != "-" && b > 0) printf "%.3f", a / b; else print "-"}')
    pratio=$(awk -v a="$lp" -v b="$wp" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')
    echo "| $screen | $label | $lc | $lx | $lf | $lm | $lp | $wc | $wx | $wf | $wm | $wp | $ratio | $fratio | $pratio |"
done
