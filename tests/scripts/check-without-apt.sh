#!/usr/bin/env bash
# check-without-apt.sh SOURCE_DIR: on a system without apt-get, scripts/run.sh names the commands and
# pkg-config modules that are missing, with Fedora's and Arch's packages for them, and fails before
# it builds anything; scripts/install-deps.sh says it cannot install there. The system is this one
# with apt-get (and whatever a case takes away) hidden from PATH, and pkg-config told that some
# modules are missing. Prints each disagreement and exits 1 when there is any.
set -uo pipefail
src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/chibisaver-noapt.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# A copy of the scripts alone: were a check to pass, the build would find no source and fail.
mkdir -p "$work/tree/scripts"
cp "$src/scripts/run.sh" "$src/scripts/install-deps.sh" "$work/tree/scripts/"

# fake_path HIDDEN MISSING_MODULES: a PATH with every command of this system but HIDDEN (apt-get
# always), and a pkg-config that knows no MISSING_MODULES.
fake_path() {
  local bin="$work/bin-$RANDOM$RANDOM" hidden=" apt-get $1 " cmd
  mkdir "$bin"
  for cmd in /usr/local/bin/* /usr/bin/* /usr/sbin/* /bin/* /sbin/*; do
    name=${cmd##*/}
    [[ $hidden == *" $name "* ]] && continue
    [ -e "$bin/$name" ] || ln -s "$cmd" "$bin/$name"
  done
  rm -f "$bin/pkg-config"
  cat >"$bin/pkg-config" <<WRAP
#!/bin/sh
for arg; do case " $2 " in *" \$arg "*) exit 1 ;; esac; done
exec $(command -v pkg-config) "\$@"
WRAP
  chmod +x "$bin/pkg-config"
  echo "$bin"
}

# case_run NAME HIDDEN MISSING_MODULES EXPECTED...: run.sh fails and its message holds each EXPECTED
# (and not one that starts with !).
case_run() {
  local name=$1 hidden=$2 modules=$3 out code
  shift 3
  out=$(PATH=$(fake_path "$hidden" "$modules") "$work/tree/scripts/run.sh" 2>&1)
  code=$?
  [ "$code" -ne 0 ] || { echo "$name: run.sh exited 0"; status=1; }
  for want in "$@"; do
    if [ "${want:0:1}" = "!" ]; then
      grep -qF -- "${want:1}" <<<"$out" && { echo "$name: run.sh's message names '${want:1}':"; echo "$out"; status=1; }
    else
      grep -qF -- "$want" <<<"$out" || { echo "$name: run.sh's message lacks '$want':"; echo "$out"; status=1; }
    fi
  done
  grep -q 'sdl2 (module)' <<<"$out" && { echo "$name: run.sh names sdl2, which is there"; status=1; }
  grep -q 'Build files\|CMake Error' <<<"$out" && { echo "$name: run.sh went on to build"; status=1; }
}

case_run "two libraries missing" "" "gtk+-3.0 xinerama" \
  "gtk+-3.0 (module)" "xinerama (module)" \
  "sudo dnf install gtk3-devel libXinerama-devel" "sudo pacman -S --needed gtk3 libxinerama"
case_run "no compiler" "c++ g++" "" \
  "c++ (command)" "dnf install gcc-c++" "pacman -S --needed gcc" "!gif_lib.h"
case_run "no cmake and no wayland-scanner" "cmake" "wayland-scanner" \
  "cmake (command)" "wayland-scanner (module)" "dnf install cmake wayland-devel"

out=$(PATH=$(fake_path "" "") "$work/tree/scripts/install-deps.sh" 2>&1)
code=$?
[ "$code" -eq 1 ] || { echo "install-deps.sh without apt-get exited $code, not 1"; status=1; }
grep -q 'libgtk-3-dev' <<<"$out" || { echo "install-deps.sh without apt-get does not list the packages:"; echo "$out"; status=1; }
exit $status
