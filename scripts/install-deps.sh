#!/usr/bin/env bash
# Installs what building, running and testing chibisaver need on Debian, asking for root through
# sudo when not root. Packages already present are not fetched again.
set -euo pipefail

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# Another apt (an unattended upgrade, a second build) may hold the package lock: wait for it.
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

packages=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libasound2-dev libgtk-3-dev libx11-dev libpng-dev libgif-dev zlib1g-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick
  fonts-ipafont-gothic locales
)
# The desktop back end's X11 side: shared-memory images and monitors; its tests' monitors side by
# side (Xephyr) and the XScreenSaver daemon.
x11_packages=(libxext-dev libxinerama-dev xserver-xephyr xscreensaver)
# The native Wayland back end (libwayland-client, xdg-shell and xdg-output from wayland-protocols,
# wayland-scanner, xkbcommon) and its tests' compositors and tools: sway headless with swaybg,
# grim, wtype and swayidle; KWin as a second compositor; the desktop portal with its wlroots back
# end (which needs PipeWire) and the GTK one (the portal offers screenshots only with its Access),
# started beforehand with gdbus.
wayland_packages=(libwayland-dev wayland-protocols libxkbcommon-dev
  sway swaybg grim wtype swayidle kwin-wayland
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire-bin dbus libglib2.0-bin)
# The MATE screen-saver daemon's test: the daemon on a session bus of its own, its settings through
# gsettings (stored by dconf), and a wallpaper set as desktops set it.
mate_packages=(mate-screensaver dbus-bin dconf-gsettings-backend libglib2.0-bin hsetroot)
# The fuzz targets: clang with libFuzzer and the sanitizers' run time.
fuzz_packages=(clang libclang-rt-14-dev)
windows_packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32)
# The installer (makensis) and the check of its resources (wrestool).
windows_packages+=(nsis icoutils)
# The manual pages and the Debian package: scdoc writes the pages, man and groff check them,
# debhelper builds the package and lintian checks it; the sheet's diagram is labelled in DejaVu.
package_packages=(scdoc man-db groff-base debhelper dpkg-dev fakeroot lintian fonts-dejavu-core)
# The frame counter of bench/whole-program.sh hears of the puts through the RECORD extension (libXtst).
bench_packages=(libxtst-dev)

# The browser build and its tests: Debian's emscripten, and Debian's chromium driven by
# puppeteer-core from npm. A node.js of another vendor already present brings its own npm.
web_packages=(emscripten chromium)
command -v npm >/dev/null 2>&1 || web_packages+=(npm)
# The checks of the guides (tests/docs) and of the recorder's trace (tests/trace) are Python scripts.
docs_packages=(python3)

want=("${packages[@]}" "${x11_packages[@]}" "${wayland_packages[@]}" "${mate_packages[@]}" "${package_packages[@]}"
  "${fuzz_packages[@]}" "${web_packages[@]}" "${docs_packages[@]}" "${bench_packages[@]}")
if [ "${1:-}" = "--windows" ]; then
  want+=("${windows_packages[@]}")
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    need_update=1
  fi
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  apt_get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
# The dialog's Japanese texts need a Japanese UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  as_root sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
# chibisaver-bench for Windows builds Google Benchmark from Debian's source package (the cross
# toolchain has no build of it): apt needs deb-src entries, made from the deb ones. apt checks
# the source package against the archive's signed index, as it does binary packages.
if [ "${1:-}" = "--windows" ]; then
  dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q "install ok installed" ||
    apt_get install -y -q --no-install-recommends dpkg-dev
  if ! apt-get source --print-uris -qq benchmark >/dev/null 2>&1; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee /etc/apt/sources.list.d/chibisaver-deb-src.sources >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' |
        as_root tee /etc/apt/sources.list.d/chibisaver-deb-src.list >/dev/null
    fi
    apt_get update -q
  fi
fi
