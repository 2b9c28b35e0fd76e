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
#   bench/whole-program.sh [SECONDS]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
settle=3
linux_saver="$top/build/bin/chibisaver"
frame_counter="$top/build/bin/chibisaver-frame-counter"
win_build="$top/build-win"
for f in "$linux_saver" "$frame_counter" "$win_build/bin/chibisaver.scr"; do
    [ -f "$f" ] || { echo "whole-program.sh: $f is missing: build it first (scripts/test.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-whole.XXXXXX")
# shellcheck source=../tests/wine/lib.sh
. "$top/tests/wine/lib.sh"
cleanup() {
    [ -n "${saver_pid:-}" ] && kill "$saver_pid" 2>/dev/null
    [ -n "${holder_pid:-}" ] && kill "$holder_pid" 2>/dev/null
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
# fps (frames a second) and frame_ms (the side's and the X server's CPU per frame, ms).
measure() {
    local mark=$1 pids x0 x1 t0 t1 start end counter frames
    sleep "$settle"
    pids=$(side_pids "$mark")
    "$frame_counter" "$seconds" >"$work/frames" 2>"$work/frames.log" &
    counter=$!
    t0=$(cpu_ticks $pids)
    x0=$(cpu_ticks "$xvfb_pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    # Processes that started meanwhile count whole; the ones seen at the start keep their base.
    local later
    later=$(side_pids "$mark")
    t1=$(cpu_ticks $later)
    x1=$(cpu_ticks "$xvfb_pid")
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
for screen in 1920x1080 3840x2160; do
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

echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); ${seconds} s per run"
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
