#!/usr/bin/env bash
# Builds the Debian package from the source tree as it stands (committed or not, build trees
# left out), checks it with lintian, installs it, runs the installed saver on an X server of its
# own, and removes and purges it again, checking that the system is left as it was.
# Ends with "N passed, M failed" and a non-zero exit when anything failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

scripts/install-deps.sh || exit 1

passed=0 failed=0 failures=()
check() {  # check NAME COMMAND...: runs one check and counts it
    local name=$1
    shift
    if "$@"; then
        echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
        failures+=("$name")
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-package.XXXXXX")
chmod 755 "$work"  # the saver runs as nobody from here
installed_here=
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    [ -n "$installed_here" ] && as_root dpkg --purge chibisaver >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
project_version=$(sed -n 's/^project(chibisaver VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# --- Building ---------------------------------------------------------------------------------
# dpkg-buildpackage writes beside the source directory, so it builds a copy of the tree.
src="$work/chibisaver-$version"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -z | xargs -0 cp -a --parents -t "$src" || exit 1
else
    tar -C "$top" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$src" -xf - || exit 1
fi
echo "Building chibisaver $version..."
if ! (cd "$src" && dpkg-buildpackage -b -uc -us -J"$(nproc)") >"$work/build.log" 2>&1; then
    tail -40 "$work/build.log"
    echo "dpkg-buildpackage failed"
    exit 1
fi
deb="$work/chibisaver_${version}_$(dpkg --print-architecture).deb"
changes="${deb%.deb}.changes"

check "the package's version is the project's ($project_version)" test "$version" = "$project_version"

# lintian refuses nothing as root but says so; it reads the files as anyone may.
lint() {
    lintian --info --display-info --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1
    local status=$?
    grep -v '^running with root privileges' "$work/lintian.log"
    return $status
}
check "lintian: no error and no warning" lint

contents=$(dpkg-deb -c "$deb" | sed 's/^.* \.\//\//; s/ -> .*//')
ships() {
    local path
    for path in "$@"; do
        grep -qxF "$path" <<<"$contents" || { echo "the package lacks $path"; return 1; }
    done
}
check "the package holds the programs, pages, menu entry, icons and her files" ships \
    /usr/bin/chibisaver /usr/bin/tgdtool /usr/bin/chibisaver-record /usr/bin/chibisaver-idle \
    /usr/share/man/man6/chibisaver.6.gz /usr/share/man/man1/tgdtool.1.gz \
    /usr/share/man/man1/chibisaver-record.1.gz /usr/share/man/man1/chibisaver-idle.1.gz \
    /usr/share/applications/chibisaver.desktop /usr/share/applications/screensavers/chibisaver.desktop \
    /usr/share/icons/hicolor/256x256/apps/chibisaver.png \
    "/usr/share/chibisaver/drive_c/Program Files/kumorine2/SSaver/tgd/8bit/mofcb.tgd" \
    "/usr/share/chibisaver/drive_c/Program Files/kumorine2/SSaver/tgd/8bit/mofcb_m.tgd" \
    "/usr/share/chibisaver/drive_c/Program Files/kumorine2/SSaver/wave/psx_mofu.wav" \
    /usr/libexec/xscreensaver/chibisaver /usr/share/xscreensaver/config/chibisaver.xml \
    /usr/share/doc/chibisaver/copyright

# Whatever CMake installs, the package ships (man pages compressed by dh_compress).
every_install_rule() {
    local manifest path missing=0
    manifest=$(ls "$src"/obj-*/install_manifest.txt 2>/dev/null | head -1)
    [ -n "$manifest" ] || { echo "no install manifest"; return 1; }
    while IFS= read -r path; do
        path=${path#"$src"/debian/chibisaver}
        path=${path#"$src"/debian/tmp}
        case $path in /usr/share/man/*) path="$path.gz" ;; esac
        grep -qxF "$path" <<<"$contents" || { echo "installed by CMake, not in the package: $path"; missing=1; }
    done <"$manifest"
    return $missing
}
check "every CMake install rule is in the package" every_install_rule

extracted="$work/extracted"
dpkg-deb -x "$deb" "$extracted"
# Stripped, and built with Debian's hardening: position independent, read-only relocations bound
# at start, stack protector, fortified C library calls.
hardened() {
    local program=$1 elf="$extracted/usr/bin/$1" symbols
    symbols=$(nm -D "$elf")
    file -b "$elf" | grep -q ', stripped' || { echo "$program is not stripped"; return 1; }
    readelf -hW "$elf" | grep -q 'Type: *DYN' || { echo "$program is not position independent"; return 1; }
    readelf -lW "$elf" | grep -q GNU_RELRO || { echo "$program has no RELRO"; return 1; }
    readelf -dW "$elf" | grep -q BIND_NOW || { echo "$program does not bind at start"; return 1; }
    grep -q '__stack_chk_fail' <<<"$symbols" || { echo "$program has no stack protector"; return 1; }
    grep -qE '__[a-z0-9_]+_chk(@|$)' <<<"$symbols" || { echo "$program calls no fortified function"; return 1; }
}
for program in chibisaver tgdtool chibisaver-record chibisaver-idle; do
    check "$program is stripped and hardened" hardened "$program"
done

# --- Installing -------------------------------------------------------------------------------
# The whole machine is the fixture: one run at a time, and dpkg's own lock waited for.
exec 9>/tmp/chibisaver-package-test.lock
flock 9
dpkg_wait() {
    local i
    for i in $(seq 60); do
        as_root "$@" >"$work/dpkg.log" 2>&1 && return 0
        grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log"; return 1; }
        sleep 2
    done
    cat "$work/dpkg.log"
    return 1
}
if dpkg-query -W -f='${Status}' chibisaver 2>/dev/null | grep -q 'installed'; then
    echo "chibisaver is already installed here; this test needs a machine without it" >&2
    exit 1
fi

# What could be left behind: the package's own paths and every directory beside them (caches
# that triggers write, files the program made), and dpkg's records of the package.
package_dirs=$(sed 's|/[^/]*$||' <<<"$contents" | sort -u)
snapshot() {
    {
        local dir
        while IFS= read -r dir; do
            [ -d "$dir" ] && find "$dir" -maxdepth 1
        done <<<"$package_dirs"
        ls /var/lib/dpkg/info/ | grep '^chibisaver[.:]'
    } 2>/dev/null | sort -u
}
snapshot >"$work/before.txt"

installed() { dpkg_wait dpkg -i "$deb" && installed_here=1; }
check "dpkg -i installs it" installed

pages_found() {
    local page
    for page in chibisaver tgdtool chibisaver-record chibisaver-idle; do
        man -w "$page" | grep -q '^/usr/share/man/' || { echo "man does not find $page"; return 1; }
    done
}
check "man finds the four pages" pages_found
hack_link() {
    [ "$(readlink -f /usr/libexec/xscreensaver/chibisaver)" = /usr/bin/chibisaver ] ||
        { echo "XScreenSaver's hack does not lead to /usr/bin/chibisaver"; return 1; }
}
check "XScreenSaver's hack directory leads to the installed saver" hack_link
versions() {
    [ "$(/usr/bin/chibisaver --version)" = "chibisaver $version" ] &&
        [ "$(/usr/bin/tgdtool --version)" = "tgdtool $version" ] &&
        [ "$(/usr/bin/chibisaver-record --version)" = "chibisaver-record $version" ] &&
        [ "$(/usr/bin/chibisaver-idle --version)" = "chibisaver-idle $version" ]
}
check "the installed programs print the version" versions

# The installed recorder finds the installed sheets: girls drawn over black.
recorded() {
    local frames="$work/frames"
    mkdir -p "$frames"
    /usr/bin/chibisaver-record --screen 320x240 --girls 10 --girl-size 2 --background 1 --sound 0 --seed 3 \
        --ticks 5 --every 5 --frames "$frames" >/dev/null || return 1
    non_black "$frames/frame_00001.png" 0.01
}
# non_black FILE FRACTION: at least FRACTION of the picture's pixels are not black.
non_black() {
    local share
    share=$(convert "$1" -fill white +opaque black -colorspace Gray -format '%[fx:mean]' info:) || return 1
    awk -v s="$share" -v least="$2" 'BEGIN { if (s + 0 < least + 0) { print "only " s " of the picture is drawn"; exit 1 } }'
}
check "the installed recorder draws the girls from the installed sheets" recorded

# The installed saver, as a user runs it: on a display, with the menu's command and a home of its
# own (as nobody when this runs as root); the girls over black, until a key ends it.
saver_runs() {
    local home="$work/home" display_file="$work/display" n shot="$work/saver.png" pid code
    mkdir -p "$home/.config/chibisaver"
    printf '[Config]\r\nCheckSound=0\r\nGirlNum=30\r\nBackground=1\r\nGirlSize=3\r\nGirlSpeed=20\r\n' \
        >"$home/.config/chibisaver/chibisaver.INI"
    local as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        chown -R 65534:65534 "$home"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    n=$(cat "$display_file")
    [ -n "$n" ] || { echo "Xvfb did not start"; return 1; }
    export DISPLAY=":$n"
    "${as_user[@]}" env -i DISPLAY="$DISPLAY" HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" SDL_AUDIODRIVER=dummy PATH=/usr/bin:/bin \
        chibisaver /s >"$work/saver.log" 2>&1 &
    pid=$!
    sleep 4
    import -window root "$shot" || return 1
    [ -d "$top/build" ] && cp "$shot" "$top/build/package-saver.png"
    non_black "$shot" 0.02 || { cat "$work/saver.log"; kill "$pid"; return 1; }
    xdotool key space
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "a key did not end the saver"
        kill "$pid"
        return 1
    fi
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || { echo "the saver exited with $code"; cat "$work/saver.log"; return 1; }
}
check "the installed saver shows the girls and a key ends it" saver_runs
kill "$xvfb_pid" 2>/dev/null
xvfb_pid=

# --- Removing ---------------------------------------------------------------------------------
left_alone() {
    snapshot >"$work/after.txt"
    diff "$work/before.txt" "$work/after.txt" >"$work/diff.txt" && return 0
    echo "left behind or changed after $1:"
    cat "$work/diff.txt"
    return 1
}
removed() { dpkg_wait dpkg -r chibisaver && left_alone "dpkg -r"; }
check "dpkg -r leaves nothing behind" removed
purged() {
    dpkg_wait dpkg --purge chibisaver && installed_here= && left_alone "dpkg --purge" &&
        ! dpkg-query -W -f='${Status}' chibisaver 2>/dev/null | grep -q 'installed'
}
check "dpkg --purge leaves no trace in dpkg's records" purged

echo
if [ "$failed" -gt 0 ]; then
    printf 'failed: %s\n' "${failures[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
