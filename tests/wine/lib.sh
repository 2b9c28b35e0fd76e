# Helpers of the Wine cases: a private X server and Wine prefix, the programs under test, and
# the pass/fail bookkeeping. Sourced by scripts/test-windows.sh.

passed=0
failed=0
failures=()

pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); failures+=("$1"); echo "FAIL $1${2:+: $2}"; }

# Runs one case function in a subshell that stops at the first failing command (so not inside an
# `if`, where bash would ignore set -e); the case prints why it failed.
# CHIBI_WINE_ONLY, a regular expression, runs only the cases whose names match it.
run_case() {
    local name=$1
    shift
    local log rc
    if [ -n "${CHIBI_WINE_ONLY:-}" ] && ! [[ $name =~ $CHIBI_WINE_ONLY ]]; then return 0; fi
    log=$(mktemp "$work/case.XXXXXX")
    (
        set -e
        "$@"
    ) >"$log" 2>&1
    rc=$?
    if [ "$rc" -eq 0 ]; then
        pass "$name"
    else
        fail "$name" "$(tail -n 5 "$log" | tr '\n' ' ')"
    fi
    rm -f "$log"
}

# Starts Xvfb of the given size on a display number it chooses itself (-displayfd), so that runs
# side by side never race for one; sets DISPLAY and xvfb_pid.
start_xvfb() {
    local size=$1 n
    rm -f "$work/xvfb.display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        n=$(cat "$work/xvfb.display" 2>/dev/null)
        if [ -n "$n" ]; then
            export DISPLAY=":$n"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    return 1
}

# A fresh Wine prefix in the work directory (or in $1), its server kept alive for the whole run.
start_wine() {
    export WINEPREFIX="${1:-$work/prefix}"
    export WINEDEBUG=-all
    # No Mono or Gecko installers: the programs under test need neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win32
    wineboot -i >"$work/wineboot.log" 2>&1
    wineserver -w
    # The dialog's font, "ＭＳ Ｐゴシック", is a Windows font: the proportional IPA Gothic stands
    # in for it, as a Japanese Windows user's would.
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
        '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]' \
        '"ＭＳ Ｐゴシック"="IPAPGothic"' '"MS PGothic"="IPAPGothic"' | iconv -f UTF-8 -t UTF-16 >"$work/fonts.reg"
    wine regedit /S "$(winpath "$work/fonts.reg")" >>"$work/wineboot.log" 2>&1
    wineserver -w
    wineserver -p
    windir="$WINEPREFIX/drive_c/windows"
}

stop_all() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
}

# The Windows path of a Unix path (Wine's drive Z: is the Unix root).
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# Waits up to $2 seconds (default 20) until a shown top-level window of class $1 exists.
wait_window() {
    local class=$1 limit=${2:-20} i
    for i in $(seq 1 $((limit * 10))); do
        xdotool search --onlyvisible --class "$class" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "no window of class $class after ${limit}s"
    return 1
}

has_window() { xdotool search --onlyvisible --class "$1" >/dev/null 2>&1; }

# Waits up to $2 seconds for process $1 to end; its exit code is then in $exit_code.
wait_exit() {
    local pid=$1 limit=${2:-20} i
    for i in $(seq 1 $((limit * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            exit_code=$?
            return 0
        fi
        sleep 0.1
    done
    echo "process $pid still runs after ${limit}s"
    return 1
}

# Ends a program under test that is still running.
end_program() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# A file of the Windows directory, whatever the case of its name.
windows_file() { find "$windir" -maxdepth 1 -iname "$1" -print -quit; }

# Compares a file's bytes with printf-style expected text.
expect_bytes() {
    local file=$1 expected=$2
    [ -n "$file" ] && [ -f "$file" ] || { echo "file ${file:-?} missing"; return 1; }
    if ! cmp -s "$file" <(printf "$expected"); then
        echo "bytes of $(basename "$file") differ: got $(od -c "$file" | head -n 8 | tr -s ' ')"
        return 1
    fi
}
