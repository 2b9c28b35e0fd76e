# Cases of the Windows installer, build-win/chibisaver-setup.exe, in a fresh Wine prefix of their
# own: what it installs, what the saver then finds, what the uninstaller removes and keeps; and the
# saver's resources. Sourced by scripts/test-windows.sh after the other Wine cases (it replaces
# their Wine prefix with its own).

setup_exe="$win_build/chibisaver-setup.exe"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\chibisaver'
desktop_key='HKCU\Control Panel\Desktop'
product_file="ぽかぽか星時計 月森ちびキャラ.INI"
asset_files=(SSaver/tgd/8bit/mofcb.tgd SSaver/tgd/8bit/mofcb_m.tgd SSaver/wave/psx_mofu.wav)
assets_built="$win_build/share/chibisaver/drive_c/Program Files/kumorine2"
# Settings of the user's own, which the uninstaller keeps: ten girls of twice the size over black,
# without sound.
user_settings='[Config]\r\nCheckSound=0\r\nGirlSize=2\r\nGirlNum=10\r\nBackground=1\r\nGirlSpeed=40\r\n'

# The data of value $2 of registry key $1, or nothing when there is no such value.
reg_value() {
    # (reg writes to a pipe in the console's code page, 932 here.)
    wine reg query "$1" /v "$2" 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r' |
        awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }'
}

reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }

# The programs the system's list of installed programs shows, one "key|||name" a line.
installed_programs() {
    timeout 30 wine uninstaller --list >"$work/installed.txt" 2>/dev/null
    iconv -f CP932 -t UTF-8 "$work/installed.txt" | tr -d '\r'
}

# The Unix path of a Windows path of the prefix.
unixpath() { winepath -u "$1" 2>/dev/null; }

expect_equal() {
    [ "$2" = "$3" ] || { echo "$1: '$2', not '$3'"; return 1; }
}

# Every file the installer puts into install directory $1 (a Windows path), byte for byte the
# build's, and the saver in the system folder.
expect_installed() {
    local dir file
    dir=$(unixpath "$1")
    for file in "${asset_files[@]}"; do
        cmp -s "$assets_built/$file" "$dir/$file" || { echo "$1\\$file missing or not the build's"; return 1; }
    done
    [ -f "$dir/uninstall.exe" ] || { echo "no uninstaller in $1"; return 1; }
    cmp -s "$win_build/installer/chibisaver.scr" "$windir/system32/chibisaver.scr" ||
        { echo "chibisaver.scr is not in the system folder"; return 1; }
    expect_equal "DisplayName" "$(reg_value "$uninstall_key" DisplayName)" chibisaver
    expect_equal "DisplayVersion" "$(reg_value "$uninstall_key" DisplayVersion)" "$project_version"
    expect_equal "Publisher" "$(reg_value "$uninstall_key" Publisher)" "the chibisaver developers"
    expect_equal "InstallLocation" "$(reg_value "$uninstall_key" InstallLocation)" "$1"
    expect_equal "UninstallString" "$(reg_value "$uninstall_key" UninstallString)" "\"$1\\uninstall.exe\""
    expect_equal "DisplayIcon" "$(reg_value "$uninstall_key" DisplayIcon)" "$1\\uninstall.exe,0"
    expect_equal "NoModify" "$(reg_value "$uninstall_key" NoModify)" 0x1
    expect_equal "NoRepair" "$(reg_value "$uninstall_key" NoRepair)" 0x1
}

# Starts the installed saver through Windows path $1 with argument $2, lets it run for $3 seconds,
# takes the screen into $work/installed-saver.png and ends the saver with key $4.
drive_installed() {
    wine "$1" "$2" 2>>"$work/wine-stderr.log" &
    local pid=$!
    # (Wine names the window's class after the path that started it: the short name has "chib~".)
    wait_window 'chib' 30 || { end_program "$pid"; return 1; }
    sleep "$3"
    import -window root "$work/installed-saver.png"
    xdotool key "$4"
    wait_exit "$pid" 10 || { end_program "$pid"; return 1; }
}

# The file title (name without folder and extension) of Windows path $1.
file_title() {
    local name
    name=$(basename "$(tr '\\' / <<<"$1")")
    echo "${name%.*}"
}

# The installed saver, started as the system starts it (through path $1, the system folder's
# saver when not given), shows the girls: her hair's pink and her dress's blue are on the screen
# (with the settings chibisaver.INI holds).
expect_saver_shows_girls() {
    drive_installed "${1:-C:\windows\system32\chibisaver.scr}" /s 2 Escape || return 1
    local counts
    counts=$(convert "$work/installed-saver.png" -format %c histogram:info:- |
        sed -n 's/^ *\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3 \4/p' |
        awk '$2 > 200 && $3 > 100 && $3 < 170 && $4 > 140 && $4 < 210 { pink += $1 }
             $2 > 80 && $2 < 150 && $3 > 150 && $4 > 210 { blue += $1 }
             END { print pink + 0, blue + 0 }')
    read -r pink blue <<<"$counts"
    # One girl of twice the size shows some 500 pixels of pink hair and 150 of blue dress.
    [ "$pink" -ge 1000 ] && [ "$blue" -ge 300 ] ||
        { echo "the screen shows $pink pink and $blue blue pixels: no girls"; return 1; }
}

# The dialog started through short path $1 shows the user's settings from chibisaver.INI and
# writes them back there (the key it lacked added at the end), and leaves no settings file named
# after the short path.
expect_settings_follow_short_path() {
    local short_title
    short_title=$(file_title "$1")
    [ "${short_title^^}" != CHIBISAVER ] || { echo "'$1' is no short path"; return 1; }
    printf '[Config]\r\nCheckSound=0\r\nGirlSize=2\r\nGirlNum=10\r\nBackground=1\r\n' >"$windir/chibisaver.INI"
    drive_installed "$1" /c 1 Return || return 1
    [ -z "$(windows_file "$short_title.INI")" ] || { echo "the dialog wrote $short_title.INI"; return 1; }
    expect_bytes "$(windows_file chibisaver.INI)" \
        '[Config]\r\nCheckSound=0\r\nGirlSize=2\r\nGirlNum=10\r\nBackground=1\r\nGirlSpeed=1\r\n'
    printf "$user_settings" >"$windir/chibisaver.INI"
}

# Whether the uninstaller's copy in the temporary folder runs in this prefix.
uninstaller_runs() {
    local pid
    for pid in $(pgrep -f '~nsu[^\\]*\.tmp\\Un'); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
    return 1
}

# Runs the uninstaller as the list of installed programs does, silently, with options $@. It
# copies itself to the temporary folder and runs from there so that it can remove itself: wait
# until that copy has ended.
run_uninstaller() {
    local command
    command=$(reg_value "$uninstall_key" UninstallString)
    [ -n "$command" ] || { echo "no UninstallString"; return 1; }
    command=${command#\"}
    wine "${command%\"}" /S "$@" 2>>"$work/wine-stderr.log"
    local i
    for i in $(seq 1 300); do
        uninstaller_runs || return 0
        sleep 0.1
    done
    echo "the uninstaller still runs after 30 s"
    return 1
}

# Nothing of installation $1 (a Windows path) is left.
expect_uninstalled() {
    local dir
    dir=$(unixpath "$1")
    [ ! -e "$dir" ] || { echo "$1 is left: $(find "$dir" | tr '\n' ' ')"; return 1; }
    [ ! -e "$windir/system32/chibisaver.scr" ] || { echo "chibisaver.scr is left"; return 1; }
    ! reg_key_exists "$uninstall_key" || { echo "the entry of installed programs is left"; return 1; }
    [ -z "$(windows_file "$product_file")" ] || { echo "the product file is left"; return 1; }
}

case_resources() {
    local scr="$bin/chibisaver.scr" listing strings
    listing=$(wrestool -l "$scr")
    local kind
    # The dialog, cursor and icon keep their identifiers.
    for kind in "--type=5 --name=103" "--type=12 --name=101" "--type=14 --name=109" \
        "--type=16 --name=1" "--type=6 --name=1" "--type=24 --name=1"; do
        grep -q -- "$kind " <<<"$listing" || { echo "no resource $kind: $listing"; return 1; }
    done
    # The dialog and the strings in Japanese and in English (US).
    for kind in "--type=5 --name=103 --language=1041" "--type=5 --name=103 --language=1033" \
        "--type=6 --name=1 --language=1041" "--type=6 --name=1 --language=1033"; do
        grep -q -- "$kind " <<<"$listing" || { echo "no resource $kind: $listing"; return 1; }
    done
    # String 1, the saver's name in the screen-saver list: block 1 holds strings 0 to 15, each a
    # length and UTF-16 text; string 0 is empty.
    local block
    block=$(wrestool -x --raw -t 6 -n 1 "$scr" | head -c 24 | od -An -tx1 | tr -d ' \n')
    expect_equal "string 1" "$block" "00000a00$(printf chibisaver | iconv -t UTF-16LE | od -An -tx1 | tr -d ' \n')"
    # The version: the fixed part (file version major.minor, patch.0) and the texts.
    local major minor patch fixed
    IFS=. read -r major minor patch <<<"$project_version"
    fixed=$(wrestool -x --raw -t 16 -n 1 "$scr" | od -An -tx1 | tr -d ' \n' | grep -o 'bd04effe.\{24\}')
    expect_equal "fixed version" "$fixed" "$(printf 'bd04effe00000100%02x%02x%02x%02x0000%02x%02x' \
        $((${minor:-0} % 256)) $((${minor:-0} / 256)) $((major % 256)) $((major / 256)) \
        $((${patch:-0} % 256)) $((${patch:-0} / 256)))"
    strings=$(wrestool -x --raw -t 16 -n 1 "$scr" | strings -el -n 3 | tr '\n' '|')
    local pair
    for pair in "ProductName|chibisaver" "ProductVersion|$project_version" "FileVersion|$project_version" \
        "LegalCopyright|Copyright (c) 2026 the chibisaver developers" "License|MIT"; do
        [[ "|$strings" == *"|$pair|"* ]] || { echo "version texts lack $pair: $strings"; return 1; }
    done
    # The manifest: DPI-aware, and Windows 10 and 11 among the versions it knows.
    local manifest
    manifest=$(wrestool -x --raw -t 24 -n 1 "$scr")
    grep -q '<dpiAware[^>]*>true/pm</dpiAware>' <<<"$manifest" || { echo "not DPI-aware: $manifest"; return 1; }
    grep -q 'PerMonitorV2' <<<"$manifest" || { echo "no PerMonitorV2"; return 1; }
    grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest" ||
        { echo "Windows 10 is not a supported OS"; return 1; }
    # The installer itself carries the version too.
    wrestool -x --raw -t 16 "$setup_exe" | strings -el -n 3 | grep -qx "$project_version" ||
        { echo "the installer has no version $project_version"; return 1; }
}

# /S into a fresh prefix: the files, the installer file in the system's code page, the first
# scene's settings, the entry of installed programs; the user's screen saver stays as it was; the
# saver finds her sheets and shows the first scene.
case_silent_install() {
    local dir='C:\Program Files\kumorine2'
    wine "$setup_exe" /S 2>>"$work/wine-stderr.log"
    expect_installed "$dir"
    expect_bytes "$(windows_file KUMORINE2.INI)" '[Config]\r\n.\\InstallDirectory=C:\\Program Files\\kumorine2\r\n'
    expect_equal "SCRNSAVE.EXE" "$(reg_value "$desktop_key" SCRNSAVE.EXE)" ""
    installed_programs | grep -qx 'chibisaver|||chibisaver' ||
        { echo "not in the list of installed programs: $(installed_programs | tr '\n' ' ')"; return 1; }
    cmp -s "$top/assets/chibisaver.INI" "$(windows_file chibisaver.INI)" ||
        { echo "the first scene's settings are not in chibisaver.INI"; return 1; }
    expect_saver_shows_girls
    printf "$user_settings" >"$windir/chibisaver.INI"
    expect_bytes "$(windows_file "$product_file")" '[Config]\r\nInstallDirectory=C:\\Program Files\\kumorine2\r\n'
}

# The uninstaller removes every file and entry the installation made, and the saver's copy of the
# directory; the user's settings stay.
case_silent_uninstall() {
    run_uninstaller
    expect_uninstalled 'C:\Program Files\kumorine2'
    ! installed_programs | grep -q chibisaver || { echo "still in the list of installed programs"; return 1; }
    [ -z "$(windows_file KUMORINE2.INI)" ] || { echo "the installer file is left"; return 1; }
    expect_bytes "$(windows_file chibisaver.INI)" "$user_settings"
}

# Installed again, with /D= another folder with a Japanese name and /SETSAVER: the former folder
# goes, the installer file holds the new one in code page 932, the saver finds her sheets there,
# and she is the user's screen saver. What is not the installation's own (another section of the
# installer file, a file of the user's beside hers) outlives the uninstaller, which with
# /REMOVESETTINGS removes the settings too.
case_other_folder() {
    local dir='C:\ちびキャラ\星時計'
    printf '[Mine]\r\nkeep=1\r\n' >"$windir/KUMORINE2.INI"
    wine "$setup_exe" /S 2>>"$work/wine-stderr.log"
    wine "$setup_exe" /S /SETSAVER "/D=$dir" 2>>"$work/wine-stderr.log"
    expect_installed "$dir"
    expect_bytes "$(windows_file chibisaver.INI)" "$user_settings"
    [ ! -e "$(unixpath 'C:\Program Files\kumorine2')" ] || { echo "the former folder is left"; return 1; }
    expect_bytes "$(windows_file KUMORINE2.INI)" \
        "$(printf '[Mine]\r\nkeep=1\r\n[Config]\r\n.\\InstallDirectory=%s\r\n' "$dir" | iconv -f UTF-8 -t CP932 | od -An -tx1 | sed 's/ /\\x/g' | tr -d '\n')"
    local saver
    saver=$(reg_value "$desktop_key" SCRNSAVE.EXE)
    [ -n "$saver" ] && cmp -s "$(unixpath "$saver")" "$windir/system32/chibisaver.scr" ||
        { echo "SCRNSAVE.EXE is '$saver', not the installed saver"; return 1; }
    [[ $saver != *' '* ]] || { echo "SCRNSAVE.EXE '$saver' is not a short path"; return 1; }
    expect_equal "ScreenSaveActive" "$(reg_value "$desktop_key" ScreenSaveActive)" 1
    # Started as the system starts it, through the short path, the saver reads the user's settings
    # (ten girls of twice the size), and the dialog started so writes them where the saver reads.
    expect_saver_shows_girls "$saver"
    expect_settings_follow_short_path "$saver"
    echo mine >"$(unixpath 'C:\ちびキャラ')/notes.txt"

    # What an earlier version wrote when the system started it through the short path goes too.
    local short_title
    short_title=$(file_title "$saver")
    printf "$user_settings" >"$windir/$short_title.INI"

    run_uninstaller /REMOVESETTINGS
    expect_uninstalled "$dir"
    [ -z "$(windows_file "$short_title.INI")" ] || { echo "/REMOVESETTINGS left $short_title.INI"; return 1; }
    expect_bytes "$(windows_file KUMORINE2.INI)" '[Mine]\r\nkeep=1\r\n'
    [ -z "$(windows_file chibisaver.INI)" ] || { echo "/REMOVESETTINGS left the settings"; return 1; }
    expect_equal "SCRNSAVE.EXE after" "$(reg_value "$desktop_key" SCRNSAVE.EXE)" ""
    [ -f "$(unixpath 'C:\ちびキャラ')/notes.txt" ] || { echo "the user's file is gone"; return 1; }
}

# A folder whose name has blanks, given as /D= takes it (last and unquoted, so in three words
# here): the uninstaller removes the folder it leaves empty, and keeps one that holds a file of
# the user's, with that file.
case_folder_with_blanks() {
    local dir='C:\My Saver Here' round
    for round in empty mine; do
        wine "$setup_exe" /S /D=C:\\My Saver Here 2>>"$work/wine-stderr.log"
        expect_installed "$dir"
        [ "$round" = empty ] || echo mine >"$(unixpath "$dir")/notes.txt"
        run_uninstaller
        if [ "$round" = empty ]; then
            expect_uninstalled "$dir"
        else
            expect_equal "left in $dir" "$(cd "$(unixpath "$dir")" && find . | sort | tr '\n' ' ')" ". ./notes.txt "
            rm -r "$(unixpath "$dir")"
        fi
    done
}

# An installer file that its owner cannot write (an ordinary user: the root user writes any file,
# read-only or not): the installation fails with its own exit code and installs nothing, and the file
# keeps the folder it named. Run in a prefix of an ordinary user's own.
case_read_only_installer_file() {
    local home rc=0 as=()
    home=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-owner.XXXXXX")
    if [ "$(id -u)" = 0 ]; then
        chmod 755 "$home"
        chown nobody "$home"
        as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    fi
    cp "$setup_exe" "$home/setup.exe"
    chmod 644 "$home/setup.exe"
    owner() { "${as[@]}" env HOME="$home" WINEPREFIX="$home/prefix" "$@"; }
    owner wineboot -i >>"$work/wineboot.log" 2>&1
    owner wineserver -w
    local windows="$home/prefix/drive_c/windows"
    printf '[Config]\r\n.\\InstallDirectory=C:\\Old\r\n' >"$windows/KUMORINE2.INI"
    [ -z "${as[*]}" ] || chown nobody "$windows/KUMORINE2.INI"
    chmod 444 "$windows/KUMORINE2.INI"
    owner wine "$(winpath "$home/setup.exe")" /S 2>>"$work/wine-stderr.log" || rc=$?
    local installed=no
    [ ! -e "$windows/system32/chibisaver.scr" ] && [ ! -e "$home/prefix/drive_c/Program Files/kumorine2" ] &&
        ! owner wine reg query "$uninstall_key" >/dev/null 2>&1 || installed=yes
    local bytes
    bytes=$(od -An -c "$windows/KUMORINE2.INI" | tr -s ' \n' ' ')
    owner wineserver -k >/dev/null 2>&1 || true
    rm -rf "$home"
    [ "$rc" = 2 ] || { echo "exit code $rc, not 2"; return 1; }
    expect_equal "installed anything" "$installed" no
    expect_equal "KUMORINE2.INI" "$bytes" "$(printf '[Config]\r\n.\\InstallDirectory=C:\\Old\r\n' | od -An -c | tr -s ' \n' ' ')"
}

# A folder the saver could not read back (a character outside code page 932) is refused.
case_unreadable_folder() {
    local rc=0
    wine "$setup_exe" /S '/D=C:\한글' 2>>"$work/wine-stderr.log" || rc=$?
    [ "$rc" = 2 ] || { echo "exit code $rc, not 2"; return 1; }
    ! reg_key_exists "$uninstall_key" || { echo "it installed"; return 1; }
    [ ! -e "$windir/system32/chibisaver.scr" ] || { echo "it installed the saver"; return 1; }
}

# The first page as a Japanese user sees it, for the documentation.
case_installer_screenshot() {
    wine "$setup_exe" 2>>"$work/wine-stderr.log" &
    local pid=$!
    local i
    for i in $(seq 1 300); do
        xdotool search --onlyvisible --name 'chibisaver' >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 2
    local geometry X Y WIDTH HEIGHT
    geometry=$(xdotool search --onlyvisible --name 'chibisaver' getwindowgeometry --shell | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tail -n 4 | tr '\n' ' ')
    eval "$geometry"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/installer-windows.png"
    end_program "$pid"
    [ -s "$work/installer-windows.png" ]
    if [ -n "${CHIBI_SCREENSHOT_DIR:-}" ]; then cp "$work/installer-windows.png" "$CHIBI_SCREENSHOT_DIR/"; fi
}

run_installer_cases() {
    project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
    run_case "installer: the saver's resources" case_resources
    [ -f "$setup_exe" ] || { fail "installer: built" "no $setup_exe (is nsis installed?)"; return; }
    wineserver -k >/dev/null 2>&1 || true
    echo "Making a fresh Wine prefix for the installer..."
    start_wine "$work/prefix-installer" || { fail "installer: a fresh prefix" "wineboot failed"; return; }
    run_case "installer: /S installs, the saver finds her sheets" case_silent_install
    run_case "installer: the uninstaller removes it and keeps the settings" case_silent_uninstall
    run_case "installer: again to a Japanese folder, as the screen saver, removed with the settings" case_other_folder
    run_case "installer: a folder outside the code page is refused" case_unreadable_folder
    run_case "installer: a folder with blanks, removed when it is left empty" case_folder_with_blanks
    run_case "installer: a read-only installer file fails it and installs nothing" case_read_only_installer_file
    run_case "installer: screenshot of the first page" case_installer_screenshot
}
