#!/usr/bin/env bash
# Installs what chibisaver needs on Debian, asking for root through sudo when not root. Packages
# already present are not fetched again.
#
#   scripts/install-deps.sh [--test] [--windows] [--web] [--list]
#
# By itself: what building and running her need. --test adds what the test command needs, --windows
# the cross toolchain, Wine (with i386) and NSIS, --web Debian's emscripten for the browser's page;
# the flags combine. --list prints the packages of the chosen sets, one a line, and installs nothing.
set -euo pipefail

usage() { sed -n 's/^#   //p' "$0" >&"${1:-1}"; }
test_set= windows_set= web_set= list_only=
for arg in "$@"; do
  case $arg in
    --test) test_set=1 ;;
    --windows) windows_set=1 ;;
    --web) web_set=1 ;;
    --list) list_only=1 ;;
    -h | --help) echo "usage:"; usage; exit 0 ;;
    *) echo "install-deps.sh: unknown option '$arg'; usage:" >&2; usage 2; exit 2 ;;
  esac
done

# --- Building and running ---------------------------------------------------------------------
# The compiler, CMake and pkg-config; SDL2 (the window where no native back end can show her, and
# her tune), ALSA, GTK 3 (the settings dialog); Xlib with shared-memory images (Xext) and monitors
# (Xinerama); the native Wayland back end: libwayland-client with wayland-scanner, xdg-shell and
# xdg-output from wayland-protocols, xkbcommon; libpng and zlib (tgdtool's PNG sheets, the
# recorder's frames), giflib (the recorder's GIFs); the dialog's font. Nothing else: the manual
# pages are built only where scdoc is (--test brings it, for the package).
run_packages=(
  build-essential cmake pkg-config
  libsdl2-dev libasound2-dev libgtk-3-dev libx11-dev libxext-dev libxinerama-dev
  libwayland-dev wayland-protocols libxkbcommon-dev
  libpng-dev libgif-dev zlib1g-dev
  fonts-ipafont-gothic
)
# The idle watcher (chibisaver-idle): the X server's screen-saver extension (libXss), KDE's idle
# protocol's description (plasma-wayland-protocols; ext-idle-notify is in wayland-protocols) and
# GIO (libglib2.0-dev). Its tests need only what the test set brings already.
idle_packages=(libxss-dev plasma-wayland-protocols libglib2.0-dev)
run_packages+=("${idle_packages[@]}")

# --- The browser's page -----------------------------------------------------------------------
# Debian's emscripten builds it; scripts/run.sh --web serves it with Python's http.server.
web_packages=(emscripten python3)

# --- The test command -------------------------------------------------------------------------
# The unit and end-to-end tests: GoogleTest, Google Benchmark, an X server with its tools (keys
# and clicks from xdotool, screenshots from ImageMagick), the Japanese locale the dialog's tests
# run under, git (the package test copies the tree it tracks).
test_packages=(
  git libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick locales
)
# The desktop back end's tests: monitors side by side (Xephyr) and the XScreenSaver daemon.
test_packages+=(xserver-xephyr xscreensaver)
# The Wayland back end's compositors and tools: sway headless with swaybg, grim, wtype and
# swayidle; KWin as a second compositor; the desktop portal with its wlroots back end (which needs
# PipeWire) and the GTK one (the portal offers screenshots only with its Access), started
# beforehand with gdbus.
test_packages+=(sway swaybg grim wtype swayidle kwin-wayland
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire-bin dbus libglib2.0-bin)
# The MATE screen-saver daemon's test: the daemon on a session bus of its own, its settings through
# gsettings (stored by dconf), and a wallpaper set as desktops set it.
test_packages+=(mate-screensaver dbus-bin dconf-gsettings-backend libglib2.0-bin hsetroot)
# The GNOME tests (scripts/test-gnome.sh) and the bench's GNOME row: gnome-shell headless,
# gnome-session with gnome-settings-daemon's screen-saver proxy, the desktop portal with GNOME's
# back end, and gnome-screenshot, which the shell lets take its screenshots.
test_packages+=(gnome-shell gnome-session-bin gnome-settings-daemon xdg-desktop-portal xdg-desktop-portal-gnome
  gnome-screenshot dbus-bin libglib2.0-bin)
# The fuzz targets: clang with libFuzzer and the sanitizers' run time.
test_packages+=(clang libclang-rt-14-dev)
# The manual pages and the Debian package: scdoc writes the pages, man and groff check them,
# debhelper builds the package and lintian checks it; the sheet's diagram is labelled in DejaVu.
test_packages+=(scdoc man-db groff-base debhelper dpkg-dev fakeroot lintian fonts-dejavu-core)
# The frame counter of bench/whole-program.sh hears of the puts through the RECORD extension, and
# an end-to-end test sends a key through XTest (both libXtst).
test_packages+=(libxtst-dev)
# The browser build's tests: Debian's chromium driven by puppeteer-core from npm (a node.js of
# another vendor already present brings its own npm); the checks of the guides (tests/docs) and of
# the recorder's trace (tests/trace) are Python scripts.
test_packages+=(chromium python3)
command -v npm >/dev/null 2>&1 || test_packages+=(npm)

# --- The Windows build ------------------------------------------------------------------------
# MinGW-w64 for 32-bit Windows and Wine to run what it builds; the installer (makensis), the check
# of its resources (wrestool) and its welcome picture (ImageMagick); dpkg-dev for the source package
# of Google Benchmark, which chibisaver-bench for Windows builds (the cross toolchain has no build).
windows_packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32 nsis icoutils imagemagick dpkg-dev)

want=("${run_packages[@]}")
[ -n "$test_set" ] && want+=("${web_packages[@]}" "${test_packages[@]}")
[ -n "$web_set" ] && want+=("${web_packages[@]}")
[ -n "$windows_set" ] && want+=("${windows_packages[@]}")
# Each package once, in the order the sets name them.
mapfile -t want < <(printf '%s\n' "${want[@]}" | awk '!seen[$0]++')

if [ -n "$list_only" ]; then
  printf '%s\n' "${want[@]}"
  exit 0
fi

command -v apt-get >/dev/null 2>&1 || {
  echo "install-deps.sh installs Debian's packages with apt-get, which this system lacks." >&2
  echo "Install these (or your system's packages of the same libraries) yourself:" >&2
  printf '  %s\n' "${want[@]}" >&2
  exit 1
}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# Another apt (an unattended upgrade, a second build) may hold the package lock: wait for it.
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

need_update=
if [ -n "$windows_set" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "$need_update" ]; then
  apt_get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi

# The dialog's tests compare it with the Windows build's under a Japanese UTF-8 locale.
if [ -n "$test_set" ] && ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  as_root sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
# chibisaver-bench for Windows builds Google Benchmark from Debian's source package: apt needs
# deb-src entries, made from the deb ones. apt checks the source package against the archive's
# signed index, as it does binary packages.
if [ -n "$windows_set" ] && ! apt-get source --print-uris -qq benchmark >/dev/null 2>&1; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      as_root tee /etc/apt/sources.list.d/chibisaver-deb-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' |
      as_root tee /etc/apt/sources.list.d/chibisaver-deb-src.list >/dev/null
  fi
  apt_get update -q
fi
