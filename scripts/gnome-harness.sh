# The GNOME desktop of scripts/test-gnome.sh and bench/gnome-figures.sh, headless, as a user has it:
# gnome-shell (mutter) on virtual monitors under dbus-run-session, with a private bus standing in
# for the system bus that it asks for logind; gnome-session with a session of its own that starts
# gnome-settings-daemon's screen-saver proxy (org.freedesktop.ScreenSaver, whose inhibitors
# mutter's idle monitor respects); the desktop portal with GNOME's back end for the desktop's
# picture. Headless mutter has no input device: keys and pointer moves go through its
# remote-desktop service (chibi-gnome-remote, which also holds inhibitors, idle watches and
# portal requests). Screenshots come from gnome-screenshot, which the shell lets use its
# screenshot service (it refuses other programs). As root everything runs as nobody.
# Sourced with `top` and `build` set; it makes a work directory and ends everything on exit.
# shellcheck source=checks.sh
declare -F marked >/dev/null || . "$top/scripts/checks.sh"
for f in chibisaver chibi-gnome-remote; do
    [ -x "$build/bin/$f" ] || { echo "${0##*/}: $build/bin/$f is missing: build it first" >&2; exit 1; }
done
for tool in gnome-shell gnome-session gnome-screenshot gdbus gsettings dbus-run-session dbus-daemon convert compare; do
    command -v "$tool" >/dev/null || { echo "${0##*/}: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x /usr/libexec/gsd-screensaver-proxy ] && [ -x /usr/libexec/xdg-desktop-portal-gnome ] ||
    { echo "${0##*/}: gnome-settings-daemon or xdg-desktop-portal-gnome is missing (scripts/install-deps.sh installs them)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-gnome.XXXXXX")
chmod 755 "$work"
# Every process the test starts as the user carries this mark in its environment, and so do the
# ones they start in turn (D-Bus services, the portals): the end of a desktop ends exactly those.
mark="CHIBI_GNOME_TEST=$work"
stop_desktop() {
    local p
    exec 5>&- 2>/dev/null
    for p in $(marked); do kill "$p" 2>/dev/null; done
    for _ in $(seq 50); do [ -z "$(marked)" ] && break; sleep 0.1; done
    for p in $(marked); do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
}
cleanup() {
    stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The saver installed where the user can reach it (the build tree may lie where nobody cannot).
cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
saver="$work/prefix/bin/chibisaver"
cp "$build/bin/chibi-gnome-remote" "$work/remote" && chmod 755 "$work/remote"
home="$work/home"
run="$work/run"
mkdir -p "$home/.config/chibisaver" "$home/.config/gnome-session/sessions" "$run" "$work/out"
# gnome-session, with only the screen-saver proxy of gnome-settings-daemon: the proxy owns
# org.freedesktop.ScreenSaver and hands its inhibitors to the session's, which mutter honours.
printf '[GNOME Session]\nName=chibisaver test\nRequiredComponents=org.gnome.SettingsDaemon.ScreensaverProxy;\n' \
    >"$home/.config/gnome-session/sessions/chibi.session"
mkdir -p "$work/autostart"
cp /etc/xdg/autostart/org.gnome.SettingsDaemon.ScreensaverProxy.desktop "$work/autostart/"
# gnome-session's ICE listener wants this directory, which a desktop's boot makes.
[ -d /tmp/.ICE-unix ] || { mkdir -p /tmp/.ICE-unix && chmod 1777 /tmp/.ICE-unix; }
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$home" "$run" "$work/out"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$run"
# A command as the user, in the session's environment only; with --exec first, in place of the
# shell that runs it (so that a background job's $! is the command's own pid, which a kill reaches).
user() {
    local how=()
    [ "$1" = --exec ] && { how=(exec); shift; }
    "${how[@]}" "${as_user[@]}" env -i HOME="$home" XDG_RUNTIME_DIR="$run" PATH=/usr/bin:/bin LANG=C.UTF-8 "$mark" \
        SDL_AUDIODRIVER=dummy XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland \
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system-bus" \
        ${DBUS_SESSION_BUS_ADDRESS:+DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS} \
        ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY} "${sanitizers[@]}" "$@"
}
user_bg() {  # user_bg LOG COMMAND...: the same in the background, its output in LOG, its pid in $bg
    local log=$1
    shift
    user --exec "$@" >"$log" 2>&1 &
    bg=$!
}
# A screenshot of the whole layout into FILE (a shell that hangs does not hang the test).
screenshot() { user timeout 20 gnome-screenshot -f "$1"; }
wait_for() {  # wait_for TENTHS COMMAND...: true once COMMAND is
    local n=$1
    shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# gnome-shell on MONITORS virtual monitors of 1280x800 side by side, the desktop's picture one
# gradient spanned over all of them (each monitor shows its own part of it); with `session`
# gnome-session too. The remote-desktop helper reads the FIFO on descriptor 5.
start_desktop() {  # start_desktop MONITORS [session]
    # gnome-shell now and then hangs as it starts (a child it forks waits on a lock for good):
    # a second start, once.
    local code
    start_desktop_once "$@"
    code=$?
    [ "$code" -eq 2 ] || return "$code"
    echo "gnome-shell did not answer as it started: a second start"
    stop_desktop
    start_desktop_once "$@"
    code=$?
    [ "$code" -eq 2 ] && return 1
    return "$code"
}
start_desktop_once() {
    local monitors=$1 with_session=${2:-} args=() i
    for i in $(seq "$monitors"); do args+=(--virtual-monitor 1280x800); done
    convert -size 800x$((1280 * monitors)) gradient:'#d02020'-'#2040e0' -rotate 90 "$work/wall.png" &&
        chmod 644 "$work/wall.png" || return 1
    rm -f "$run/system-bus" "$run"/wayland-*
    user_bg "$work/system-bus.log" dbus-daemon --session --nofork --address="unix:path=$run/system-bus"
    wait_for 50 test -S "$run/system-bus" || { echo "the stand-in system bus did not start"; return 1; }
    rm -f "$run/bus-address"
    user_bg "$work/shell.log" dbus-run-session -- sh -c '
        echo "$DBUS_SESSION_BUS_ADDRESS" >"$0.new" && mv "$0.new" "$0"
        gsettings set org.gnome.desktop.background picture-uri "file://$1"
        gsettings set org.gnome.desktop.background picture-options spanned
        # No lock screen without GDM: the shell would say so in a banner, over the saver too.
        gsettings set org.gnome.desktop.lockdown disable-lock-screen true
        shift
        exec gnome-shell --headless --wayland --no-x11 "$@"' "$run/bus-address" "$work/wall.png" "${args[@]}"
    local shell=$bg
    wait_for 100 test -s "$run/bus-address" || { echo "dbus-run-session did not start"; cat "$work/shell.log"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(cat "$run/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
    # Ready once it takes a screenshot; a shell that takes none within a minute has hung.
    local until=$((SECONDS + 60))
    until screenshot "$work/out/probe.png" 2>/dev/null; do
        ended "$shell" && { echo "gnome-shell cannot run here:"; tail -5 "$work/shell.log"; return 77; }
        [ "$SECONDS" -lt "$until" ] || return 2
        sleep 0.2
    done
    WAYLAND_DISPLAY=$(ls "$run" | grep -E '^wayland-[0-9]+$' | head -1)
    export WAYLAND_DISPLAY
    if [ "$with_session" = session ]; then
        user_bg "$work/session.log" gnome-session --builtin --session=chibi --autostart="$work/autostart"
        wait_for 150 owned org.freedesktop.ScreenSaver ||
            { echo "gnome-session did not start the screen-saver proxy:"; tail -5 "$work/session.log"; return 1; }
    fi
    rm -f "$work/remote.in"
    mkfifo "$work/remote.in" && chmod 666 "$work/remote.in"
    user_bg "$work/remote.log" "$work/remote" "$work/remote.in"
    exec 5>"$work/remote.in"
    wait_for 50 grep -q '^ready' "$work/remote.log" || { echo "no remote-desktop session:"; cat "$work/remote.log"; return 1; }
    # The shell starts in its overview: Escape leaves it for the desktop. The remote desktop's
    # pointer appears on the seat with its first move: made now, as a desktop has its pointer
    # before the saver starts.
    send "key 0xff1b" && send "by 1 1" || return 1
    wait_for 100 settled || { echo "the desktop did not settle"; return 1; }
}
# Two screenshots half a second apart alike: the overview's animation is over; the second is the
# desktop's picture.
settled() {
    screenshot "$work/out/before.png" && sleep 0.5 && screenshot "$work/out/desktop.png" &&
        awk -v s="$(differing "$work/out/desktop.png" "$work/out/before.png")" 'BEGIN {exit !(s < 0.001)}'
}
owned() { user gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true; }
# send LINE: one command to the remote-desktop helper, done once it says so.
send() {
    local before
    before=$(grep -c '^done: ' "$work/remote.log")
    echo "$1" >&5
    wait_for 50 eval '[ "$(grep -c "^done: " "$work/remote.log")" -gt '"$before"' ]' ||
        { echo "the remote-desktop helper did not do: $1"; cat "$work/remote.log"; return 1; }
}
# The user's "yes" to GNOME's question, stored where the portal keeps it, as the dialog stores it.
allow_screenshots() {
    user gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['yes']" >/dev/null
}
forget_screenshots() {
    user gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.Delete screenshot screenshot >/dev/null 2>&1
    return 0
}

# The share of pixels of PICTURE that differ from BASE (0..1).
differing() {
    local ae total
    ae=$(compare -metric AE -fuzz 3% "$2" "$1" null: 2>&1 >/dev/null | awk '{print int($1)}')
    total=$(convert "$1" -format '%[fx:w*h]' info:)
    awk -v a="$ae" -v t="$total" 'BEGIN {printf "%.4f", a / t}'
}
# The share of near-black pixels of PICTURE.
blackness() { convert "$1" -colorspace gray -threshold 6% -negate -format '%[fx:mean]' info:; }
# Output N (from 0) of a screenshot of the whole layout.
crop() { convert "$1" -crop "1280x800+$((1280 * $2))+0" +repage "$3"; }
# Whether each of the MONITORS outputs of a fresh screenshot differs from the desktop's in a few
# per cent of its pixels (the girls over the desktop's picture), not in most (black, or stale).
over_desktop() {  # over_desktop MONITORS NAME
    local i share
    screenshot "$work/out/$2.png" || return 1
    for i in $(seq 0 $(($1 - 1))); do
        crop "$work/out/$2.png" "$i" "$work/out/$2-$i.png"
        crop "$work/out/desktop.png" "$i" "$work/out/desktop-$i.png"
        share=$(differing "$work/out/$2-$i.png" "$work/out/desktop-$i.png")
        awk -v s="$share" 'BEGIN {exit !(s > 0.002 && s < 0.25)}' || { why="output $i: $share differs from the desktop"; return 1; }
    done
}
# Starts the saver with GIRLS girls and waits until it shows over the desktop's picture.
show_saver() {  # show_saver MONITORS GIRLS NAME
    settings "GirlNum=$2" GirlSize=2 Background=0
    user_bg "$work/saver.log" "$saver" /s
    saver_pid=$bg
    why="not shown"
    wait_for 100 over_desktop "$1" "$3" && return 0
    echo "the saver did not show over the desktop's picture ($why):"
    cat "$work/saver.log"
    kill "$saver_pid" 2>/dev/null
    return 1
}
# Input through the remote desktop ends the saver, which exits with 0.
ends_on() {  # ends_on COMMAND
    send "$1" || return 1
    wait_for 50 ended "$saver_pid" || { echo "$1 did not end the saver"; kill "$saver_pid"; return 1; }
    wait "$saver_pid"
    local code=$?
    [ "$code" -eq 0 ] || { echo "$1: the saver exited with $code"; cat "$work/saver.log"; return 1; }
}
# GNOME's question over the desktop: its dialog dims the whole screen.
question_shown() {
    screenshot "$work/out/question.png" || return 1
    awk -v s="$(differing "$work/out/question.png" "$work/out/desktop.png")" 'BEGIN {exit !(s > 0.5)}'
}
stored_answer() {
    user gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
        -m org.freedesktop.impl.portal.PermissionStore.Lookup screenshot screenshot 2>&1
}
