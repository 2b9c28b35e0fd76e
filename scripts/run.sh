#!/usr/bin/env bash
# Builds chibisaver and runs it: full screen on a display, or, without one, a short recording;
# with --web, the browser build's page on a local address. On Debian it installs what the build
# needs first; elsewhere it checks for it and names the packages to install.
# CHIBI_JOBS sets how many compilers run at once (all cores by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${CHIBI_JOBS:-$(nproc)}

# What the build needs, for systems without apt-get: each pkg-config module (or command, or header)
# with its package on Debian, Fedora and Arch.
#   what                 kind     Debian                Fedora                   Arch
needs='cmake                command  cmake                 cmake                    cmake
c++                  command  g++                   gcc-c++                  gcc
pkg-config           command  pkg-config            pkgconf-pkg-config       pkgconf
sdl2                 module   libsdl2-dev           SDL2-devel               sdl2
alsa                 module   libasound2-dev        alsa-lib-devel           alsa-lib
gtk+-3.0             module   libgtk-3-dev          gtk3-devel               gtk3
x11                  module   libx11-dev            libX11-devel             libx11
xext                 module   libxext-dev           libXext-devel            libxext
xinerama             module   libxinerama-dev       libXinerama-devel        libxinerama
wayland-client       module   libwayland-dev        wayland-devel            wayland
wayland-scanner      module   libwayland-dev        wayland-devel            wayland
wayland-protocols    module   wayland-protocols     wayland-protocols-devel  wayland-protocols
xkbcommon            module   libxkbcommon-dev      libxkbcommon-devel       libxkbcommon
libpng               module   libpng-dev            libpng-devel             libpng
zlib                 module   zlib1g-dev            zlib-devel               zlib
gif_lib.h            header   libgif-dev            giflib-devel             giflib'

# check_by_hand: names what is missing, with the packages that bring it, and fails when anything is.
check_by_hand() {
  local what kind debian fedora arch missing=() fedora_pkgs=() arch_pkgs=()
  while read -r what kind debian fedora arch; do
    case $kind in
      command) command -v "$what" >/dev/null 2>&1 && continue ;;
      module) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$what" && continue ;;
      # Without a compiler its headers cannot be looked for: the compiler is named instead.
      header) { ! command -v c++ >/dev/null 2>&1 || echo "#include <$what>" | c++ -E -x c++ - >/dev/null 2>&1; } &&
        continue ;;
    esac
    missing+=("$what ($kind)")
    fedora_pkgs+=("$fedora")
    arch_pkgs+=("$arch")
  done <<<"$needs"
  if [ ${#missing[@]} -eq 0 ]; then
    command -v fc-list >/dev/null 2>&1 && ! fc-list | grep -q IPAPGothic &&
      echo "run.sh: the dialog's font IPAPGothic is missing (Fedora: ipa-pgothic-fonts, Arch: otf-ipafont);" \
        "the dialog falls back to another font" >&2
    return 0
  fi
  dedupe() { printf '%s\n' "$@" | awk '!seen[$0]++' | tr '\n' ' '; }
  {
    echo "run.sh: this system has no apt-get, and the build needs what is missing here:"
    printf '  %s\n' "${missing[@]}"
    echo "Install it with your system's packages, for example:"
    echo "  Fedora: sudo dnf install $(dedupe "${fedora_pkgs[@]}")"
    echo "  Arch:   sudo pacman -S --needed $(dedupe "${arch_pkgs[@]}")"
    echo "then run scripts/run.sh again."
  } >&2
  return 1
}

# install_or_check [SET...]: on Debian installs the sets, elsewhere checks the build's own needs.
install_or_check() {
  if command -v apt-get >/dev/null 2>&1; then
    scripts/install-deps.sh "$@"
  else
    check_by_hand
  fi
}

# --web: the browser build, served on this machine only, on a port that is free.
if [ "${1:-}" = "--web" ]; then
  install_or_check --web
  CHIBI_JOBS=$jobs scripts/build-web.sh
  echo "chibisaver in the browser: open the address below (Ctrl+C stops the server)"
  exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$top/build-web/web"
fi

install_or_check
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIBI_TESTS=OFF >/dev/null
cmake --build build -j "$jobs"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/chibisaver /s
fi
out="$top/build/chibisaver.gif"
build/bin/chibisaver-record --screen 640x400 --ticks 240 --girls 12 --girl-size 2 --speed 40 --gif "$out"
echo "No display here, so chibisaver made a recording instead: $out"
