#!/bin/sh
# Fails when any of the given programs needs, directly or through another library, a library of
# the desktop back ends (SDL2, X11 and its kin, GTK and the libraries it draws with, ALSA): the
# tools, the recorder and the image tests run on the headless core alone.
# Usage: no-desktop-libraries.sh program...
status=0
for program in "$@"; do
  if ! needed=$(ldd "$program" 2>&1); then
    echo "$program: ldd failed: $needed" >&2
    status=1
    continue
  fi
  desktop=$(printf '%s\n' "$needed" | awk '{print $1}' |
    grep -E '^lib(SDL2|X11|Xext|Xinerama|Xrender|Xi|Xrandr|Xcursor|Xfixes|xcb|gtk|gdk|pango|cairo|asound)[-.]' || true)
  if [ -n "$desktop" ]; then
    echo "$program links the desktop back ends' libraries:" $desktop >&2
    status=1
  fi
done
exit $status
