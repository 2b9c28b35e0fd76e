# Differential cases: the same program built for Linux (over our Win32 subset) and for Windows
# (over the real API, run by Wine) must print the same. Sourced by scripts/test-windows.sh.
#
# tests/wine/known-differences/<oracle>.txt lists the documented platform differences: every
# output line that contains one of its lines is left out of the comparison on both sides.

# The lines of the output that are compared: the Wine console's line ends made Unix ones, and
# the documented differences left out.
comparable() {
    local known=$1
    sed 's/\r*$//' | if [ -f "$known" ]; then
        grep -v -F -f <(grep -v -e '^#' -e '^$' "$known") || true
    else
        cat
    fi
}

# Runs oracle $1 of both builds, each in a fresh directory of its own, and compares them.
case_oracle() {
    local name=$1 dir
    dir=$(mktemp -d "$work/oracle.XXXXXX")
    mkdir "$dir/linux" "$dir/windows"
    (cd "$dir/linux" && XDG_CONFIG_HOME="$dir/linux" XDG_RUNTIME_DIR="$dir/linux" \
        "$linux_build/oracles/$name") >"$dir/linux.out"
    (cd "$dir/windows" && wine "$win_build/oracles/$name.exe") >"$dir/windows.out" 2>>"$work/wine-stderr.log"
    [ -s "$dir/windows.out" ] || { echo "the Windows $name printed nothing"; return 1; }
    local known="$here/known-differences/$name.txt"
    comparable "$known" <"$dir/windows.out" >"$dir/windows.cmp"
    comparable "$known" <"$dir/linux.out" >"$dir/linux.cmp"
    if ! diff -u --label "Wine" --label "Linux" "$dir/windows.cmp" "$dir/linux.cmp" >"$dir/diff"; then
        head -n 40 "$dir/diff"
        return 1
    fi
}

# The recorder with the same seed, screen and settings: the same trace of the sprite table, tick
# by tick, from the Linux build's virtual clock and from Windows timers.
case_trace() {
    local dir
    dir=$(mktemp -d "$work/trace.XXXXXX")
    "$linux_build/bin/chibisaver-record" --screen "$screen" "$@" --trace "$dir/linux.trace" >"$dir/linux.log" 2>&1 ||
        { cat "$dir/linux.log"; return 1; }
    wine "$win_build/bin/chibisaver-record.exe" --screen "$screen" "$@" --trace "$(winpath "$dir/windows.trace")" \
        >"$dir/windows.log" 2>&1 || { cat "$dir/windows.log"; return 1; }
    if ! cmp -s "$dir/linux.trace" "$dir/windows.trace"; then
        echo "traces differ ($(wc -l <"$dir/linux.trace") Linux lines, $(wc -l <"$dir/windows.trace") Wine lines)"
        diff <(tr ']' '\n' <"$dir/windows.trace") <(tr ']' '\n' <"$dir/linux.trace") | head -n 6
        return 1
    fi
}

# The recorder's frames: the same PNG pictures, compared pixel by pixel (the two builds write
# them with different encoders). Prints how many frames differ and by how many pixels at most.
case_frames() {
    local dir f differing=0 worst=0 n
    dir=$(mktemp -d "$work/frames.XXXXXX")
    "$linux_build/bin/chibisaver-record" --screen "$screen" "$@" --frames "$dir/linux" >"$dir/linux.log" 2>&1 ||
        { cat "$dir/linux.log"; return 1; }
    local args=() a
    for a in "$@"; do [ -e "$a" ] && args+=("$(winpath "$a")") || args+=("$a"); done
    wine "$win_build/bin/chibisaver-record.exe" --screen "$screen" "${args[@]}" --frames "$(winpath "$dir/windows")" \
        >"$dir/windows.log" 2>&1 || { cat "$dir/windows.log"; return 1; }
    local count
    count=$(find "$dir/linux" -name 'frame_*.png' | wc -l)
    [ "$count" -gt 0 ] && [ "$count" = "$(find "$dir/windows" -name 'frame_*.png' | wc -l)" ] ||
        { echo "frame counts differ"; return 1; }
    for f in "$dir"/linux/frame_*.png; do
        n=$(compare -metric AE "$f" "$dir/windows/$(basename "$f")" null: 2>&1) || true
        n=${n%% *}
        if [ "$n" != 0 ]; then
            differing=$((differing + 1))
            [ "${n%.*}" -gt "$worst" ] 2>/dev/null && worst=${n%.*}
        fi
    done
    if [ "$differing" -gt 0 ]; then
        echo "$differing of $count frames differ, by up to $worst pixels"
        return 1
    fi
}

# tgdtool of both builds: the bundled sheets unpacked in the saver's order (the ring carries over
# from the image to the mask) and packed again give the same bytes.
case_tgdtool() {
    local dir sheets
    dir=$(mktemp -d "$work/tgdtool.XXXXXX")
    sheets="$linux_build/share/chibisaver/drive_c/Program Files/kumorine2/SSaver/tgd/8bit"
    cp "$sheets/mofcb.tgd" "$sheets/mofcb_m.tgd" "$dir/"
    "$linux_build/bin/tgdtool" unpack "$dir/mofcb.tgd" "$dir/linux.bmp" "$dir/mofcb_m.tgd" "$dir/linux_m.bmp" >/dev/null &&
        "$linux_build/bin/tgdtool" pack "$dir/linux.bmp" "$dir/linux.tgd" >/dev/null || return 1
    wine "$win_build/bin/tgdtool.exe" unpack "$(winpath "$dir/mofcb.tgd")" "$(winpath "$dir/windows.bmp")" \
        "$(winpath "$dir/mofcb_m.tgd")" "$(winpath "$dir/windows_m.bmp")" >/dev/null 2>>"$work/wine-stderr.log" &&
        wine "$win_build/bin/tgdtool.exe" pack "$(winpath "$dir/windows.bmp")" "$(winpath "$dir/windows.tgd")" \
            >/dev/null 2>>"$work/wine-stderr.log" || { echo "the Windows tgdtool failed"; return 1; }
    local pair
    for pair in "linux.bmp windows.bmp" "linux_m.bmp windows_m.bmp" "linux.tgd windows.tgd"; do
        set -- $pair
        cmp "$dir/$1" "$dir/$2" || return 1
    done
}

run_differential_cases() {
    local oracle name
    for oracle in "$linux_build"/oracles/*_oracle; do
        name=$(basename "$oracle")
        run_case "differential: $name" case_oracle "$name"
    done
    run_case "differential: trace, defaults" case_trace --seed 1 --ticks 60
    run_case "differential: trace, 50 sprites" case_trace --seed 20261220 --ticks 120 --girls 50 --speed 10
    run_case "differential: trace, size 10 on the desktop" case_trace --seed 7 --ticks 80 --girls 8 --girl-size 10 --background 0
    run_case "differential: trace, size 3" case_trace --seed 123456789 --ticks 80 --girls 30 --girl-size 3 --speed 1
    run_case "differential: frames over black, size 2" case_frames --seed 9 --ticks 40 --girls 25 --girl-size 2 --speed 40
    run_case "differential: frames on the desktop, size 1" case_frames --seed 3 --ticks 30 --girls 40 --background 0 --speed 40
    run_case "differential: frames, size 10 at the edges" case_frames --seed 7 --ticks 30 --girls 4 --girl-size 10 --speed 40
    run_case "differential: frames, size 5" case_frames --seed 11 --ticks 30 --girls 10 --girl-size 5 --speed 40
    run_case "differential: tgdtool unpack and pack" case_tgdtool
    convert -size "$screen" gradient:'#f0c8d8-#3060a0' -fill '#ffe080' -draw 'circle 120,90 160,120' \
        -type TrueColor BMP3:"$work/desktop.bmp"
    run_case "differential: frames over a desktop picture, size 3" case_frames --seed 5 --ticks 30 --girls 12 \
        --girl-size 3 --background 0 --speed 40 --desktop "$work/desktop.bmp"
}
