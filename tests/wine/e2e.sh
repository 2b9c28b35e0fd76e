# End-to-end cases of the Windows build under Wine: the real chibisaver.scr, started as the
# system starts a screen saver, watched from the X server. Sourced by scripts/test-windows.sh.

# Starts the saver under test in the background; started_pid is then the saver's own process (not
# a subshell's), so that signals reach it. What Wine itself says on the way (no sound device and
# the like) goes to a log of its own.
saver() {
    wine "$bin/chibisaver.scr" "$@" 2>>"$work/wine-stderr.log" &
    started_pid=$!
}

clean_profiles() {
    local f
    for f in chibisaver.INI KUMORINE2.INI "ぽかぽか星時計 月森ちびキャラ.INI"; do
        rm -f "$(windows_file "$f")"
    done
}

# Command lines that must end the process at once, without a window and without touching the
# settings.
case_immediate_end() {
    clean_profiles
    local args
    for args in "/p 1234" "/s 1234" "/c:1234" "--s" "/S /S"; do
        # shellcheck disable=SC2086
        saver $args
        local pid=$started_pid
        wait_exit "$pid" 10 || { end_program "$pid"; return 1; }
        [ -z "$(windows_file chibisaver.INI)" ] || { echo "'$args' wrote the settings file"; return 1; }
    done
    # Nothing of it is left on the screen.
    ! has_window chibisaver.scr || { echo "a window is left"; return 1; }
}

start_saver() {
    saver /s
    saver_pid=$started_pid
    wait_window chibisaver.scr 30 || { end_program "$saver_pid"; return 1; }
    # Let the first paint and timer run.
    sleep 1
    kill -0 "$saver_pid" || { echo "the saver ended by itself"; return 1; }
}

case_key_ends_saver() {
    start_saver
    xdotool key space
    wait_exit "$saver_pid" 10 || { end_program "$saver_pid"; return 1; }
    [ "$exit_code" = 0 ] || { echo "exit code $exit_code after a key"; return 1; }
}

case_button_ends_saver() {
    start_saver
    xdotool click 1
    wait_exit "$saver_pid" 10 || { end_program "$saver_pid"; return 1; }
    [ "$exit_code" = 0 ] || { echo "exit code $exit_code after a button"; return 1; }
}

# The first pointer message records where the pointer is; more than 3 pixels (|dx| + |dy|)
# from there ends the saver. Wine sends that first message either when the window appears under
# the pointer or at the first move, so the moves below hold for both: 3 pixels from where the
# window appeared (2 from the first move) keeps it, 4 from the first move (5) ends it.
pointer_at() {
    local x y
    eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=')"
    x=$X y=$Y
    [ "$x $y" = "$1 $2" ] || { echo "the pointer is at $x,$y, not at $1,$2"; return 1; }
}

case_pointer_distance() {
    start_saver
    local X Y x0 y0
    eval "$(xdotool getmouselocation --shell | grep -E '^[XY]=')"
    x0=$X y0=$Y
    xdotool mousemove $((x0 + 1)) "$y0"
    sleep 0.5
    xdotool mousemove $((x0 + 1)) $((y0 + 2))
    sleep 1
    pointer_at $((x0 + 1)) $((y0 + 2))
    kill -0 "$saver_pid" 2>/dev/null || { echo "a pointer 3 pixels away ended the saver"; return 1; }
    xdotool mousemove $((x0 + 2)) $((y0 + 3))
    wait_exit "$saver_pid" 10 || { end_program "$saver_pid"; return 1; }
    [ "$exit_code" = 0 ] || { echo "exit code $exit_code after the pointer"; return 1; }
}

# Without an installer file the product file records the default install directory.
case_product_file() {
    clean_profiles
    start_saver
    xdotool key Escape
    wait_exit "$saver_pid" 10 || { end_program "$saver_pid"; return 1; }
    local product
    product=$(windows_file "ぽかぽか星時計 月森ちびキャラ.INI")
    [ -n "$product" ] || { echo "no product file in $windir: $(ls "$windir" | grep -i ini | tr '\n' ' ')"; return 1; }
    expect_bytes "$product" '[Config]\r\nInstallDirectory=c:\\Program Files\\kumorine2\r\n'
}

# The installer file's directory is copied into the product file.
case_installer_file() {
    clean_profiles
    printf '[Config]\r\n.\\InstallDirectory=D:\\\r\n' >"$windir/KUMORINE2.INI"
    start_saver
    xdotool key Escape
    wait_exit "$saver_pid" 10 || { end_program "$saver_pid"; return 1; }
    expect_bytes "$(windows_file "ぽかぽか星時計 月森ちびキャラ.INI")" '[Config]\r\nInstallDirectory=D:\\\r\n'
}

start_dialog() {
    saver "$@"
    dialog_pid=$started_pid
    wait_window chibisaver.scr 30 || { end_program "$dialog_pid"; return 1; }
    sleep 1
    kill -0 "$dialog_pid" || { echo "the dialog ended by itself"; return 1; }
}

# OK writes the five settings in the dialog's order into the Windows directory.
case_dialog_writes_settings() {
    clean_profiles
    start_dialog /c
    xdotool key Return
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
    expect_bytes "$(windows_file chibisaver.INI)" \
        '[Config]\r\nCheckSound=1\r\nGirlSize=1\r\nGirlNum=1\r\nBackground=1\r\nGirlSpeed=1\r\n'
}

# The settings already there are shown and written back unchanged, other keys kept.
case_dialog_keeps_settings() {
    clean_profiles
    printf '[Config]\r\nGirlNum=12\r\nGirlSpeed=40\r\nCheckSound=0\r\nBackground=0\r\nGirlSize=3\r\nMine=x\r\n' \
        >"$windir/chibisaver.INI"
    start_dialog
    xdotool key Return
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
    expect_bytes "$(windows_file chibisaver.INI)" \
        '[Config]\r\nGirlNum=12\r\nGirlSpeed=40\r\nCheckSound=0\r\nBackground=0\r\nGirlSize=3\r\nMine=x\r\n'
}

case_dialog_cancel_writes_nothing() {
    clean_profiles
    start_dialog /c
    xdotool key Escape
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
    [ -z "$(windows_file chibisaver.INI)" ] || { echo "cancel wrote the settings file"; return 1; }
}

# While one settings dialog is open a second settings start ends at once; once the first process
# is gone, even killed, settings mode opens again.
case_guard_across_processes() {
    clean_profiles
    start_dialog /c
    local first=$dialog_pid
    saver -c
    local second=$started_pid
    wait_exit "$second" 10 || { end_program "$second"; end_program "$first"; return 1; }
    kill -0 "$first" || { echo "the first dialog ended"; return 1; }
    kill -KILL "$first"
    wait "$first" 2>/dev/null || true
    for _ in $(seq 1 50); do has_window chibisaver.scr || break; sleep 0.1; done
    start_dialog /C
    xdotool key Escape
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
}

# The dialog as a Japanese user sees it, for the documentation.
case_dialog_screenshot() {
    clean_profiles
    start_dialog /c
    local geometry
    geometry=$(xdotool search --onlyvisible --class chibisaver.scr getwindowgeometry --shell | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
    eval "$geometry"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/dialog-windows.png"
    xdotool key Escape
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
    [ -s "$work/dialog-windows.png" ]
    if [ -n "${CHIBI_SCREENSHOT_DIR:-}" ]; then cp "$work/dialog-windows.png" "$CHIBI_SCREENSHOT_DIR/"; fi
}

# The dialog's caption, as the window manager sees it.
dialog_caption() {
    xdotool search --onlyvisible --class chibisaver.scr getwindowname 2>/dev/null | head -n 1
}

# A user whose language is English gets the English dialog of the same size, whose OK writes what
# the Japanese one writes; the Japanese one stays the Japanese user's.
case_dialog_in_english() {
    clean_profiles
    start_dialog /c
    local japanese size_ja size_en
    japanese=$(dialog_caption)
    size_ja=$(xdotool search --onlyvisible --class chibisaver.scr getwindowgeometry | grep Geometry)
    xdotool key Escape
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
    expect_caption() { [ "$1" = "$2" ] || { echo "the caption is '$1', not '$2'"; return 1; }; }
    expect_caption "$japanese" "ぽかぽか星時計 月森ちびキャラ  設定"

    LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 start_dialog /c
    expect_caption "$(dialog_caption)" "Pokapoka Star Clock Tsukimori Chibi-Chara  Settings" ||
        { end_program "$dialog_pid"; return 1; }
    size_en=$(xdotool search --onlyvisible --class chibisaver.scr getwindowgeometry | grep Geometry)
    [ "$size_en" = "$size_ja" ] || { echo "English $size_en, Japanese $size_ja"; end_program "$dialog_pid"; return 1; }
    local geometry
    geometry=$(xdotool search --onlyvisible --class chibisaver.scr getwindowgeometry --shell | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
    eval "$geometry"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/dialog-windows-en.png"
    if [ -n "${CHIBI_SCREENSHOT_DIR:-}" ]; then cp "$work/dialog-windows-en.png" "$CHIBI_SCREENSHOT_DIR/"; fi
    xdotool key Return
    wait_exit "$dialog_pid" 10 || { end_program "$dialog_pid"; return 1; }
    expect_bytes "$(windows_file chibisaver.INI)" \
        '[Config]\r\nCheckSound=1\r\nGirlSize=1\r\nGirlNum=1\r\nBackground=1\r\nGirlSpeed=1\r\n'
}

# On Windows the recorder records the real screen: another --screen is refused, not faked.
case_recorder_screen_refused() {
    # (Into a file: Wine's own processes may hold a pipe open long after the program ends.)
    local rc=0
    wine "$bin/chibisaver-record.exe" --screen 320x200 --ticks 1 >"$work/record.out" 2>&1 || rc=$?
    [ "$rc" = 2 ] || { echo "exit code $rc, not 2"; return 1; }
    grep -q "differs from this display" "$work/record.out" || { echo "no message: $(cat "$work/record.out")"; return 1; }
}

run_e2e_cases() {
    run_case "modes: other command lines end at once" case_immediate_end
    run_case "saver: a key ends it with exit code 0" case_key_ends_saver
    run_case "saver: a button ends it with exit code 0" case_button_ends_saver
    run_case "saver: the pointer ends it beyond 3 pixels" case_pointer_distance
    run_case "install directory: the default into the product file" case_product_file
    run_case "install directory: the installer file's into the product file" case_installer_file
    run_case "dialog: OK writes the settings in order" case_dialog_writes_settings
    run_case "dialog: OK keeps what the file holds" case_dialog_keeps_settings
    run_case "dialog: cancel writes nothing" case_dialog_cancel_writes_nothing
    run_case "guard: a second settings start ends while one is open" case_guard_across_processes
    run_case "dialog: screenshot" case_dialog_screenshot
    run_case "dialog: in English for an English user" case_dialog_in_english
    run_case "recorder: another screen size is refused" case_recorder_screen_refused
}
