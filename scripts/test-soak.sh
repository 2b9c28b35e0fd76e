#!/usr/bin/env bash
# A soak of the real programs, with the faults a saver meets in the wild.
#
#   scripts/test-soak.sh            the short form (about a minute), part of the test command
#   scripts/test-soak.sh --long     the long form for hand runs (SOAK_SECONDS, default 1800 s)
#
# 1. The saver itself (build/bin/chibisaver /s) under Xvfb with fifty girls, its tune playing
#    through SDL's dummy audio driver, for a long stretch while its settings file, its sheets and
#    its tune are rewritten, replaced and broken under it. Its resident memory is read every
#    second: the figure at the end must stay close to the one after the warm-up. A key then ends
#    it, and it must end with 0.
# 2. The saver started again and again over broken files (garbage, huge, read-only, pipes in the
#    place of files, a tune of 1 Hz, a sparse gigabyte of sheet), every girl count and size from
#    the files: each start must show its window, end on a key, and end with 0.
# 3. The headless recorder for many ticks with many girls and sizes: memory flat as in 1.
#
# Needs build/ (scripts/test.sh builds it), Xvfb and xdotool. Prints its figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/build/bin"

long=0
[ "${1:-}" = "--long" ] && long=1
if [ "$long" = 1 ]; then
  seconds=${SOAK_SECONDS:-1800}
  restarts=${SOAK_RESTARTS:-200}
  ticks=${SOAK_TICKS:-100000}
else
  seconds=${SOAK_SECONDS:-30}
  restarts=${SOAK_RESTARTS:-12}
  # Enough ticks for the recorder to run well past its warm-up sample (about 1 ms a tick here).
  ticks=${SOAK_TICKS:-8000}
fi
warmup=$(( seconds / 5 > 5 ? seconds / 5 : 5 ))
# Growth allowed between the warm-up and the end: a tenth, and at least 4 MiB for the allocator's
# own rounding. A leak of a block a second would pass neither over a long run.
allowed() { local kb=$1; local tenth=$(( kb / 10 )); echo $(( tenth > 4096 ? tenth : 4096 )); }

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "test-soak: $tool is missing (scripts/install-deps.sh --test installs it)" >&2; exit 1; }
done
[ -x "$bin/chibisaver" ] && [ -x "$bin/chibisaver-record" ] || { echo "test-soak: build/ first" >&2; exit 1; }

work=$(mktemp -d)
xvfb=""
saver=""
cleanup() {
  [ -n "$saver" ] && kill -9 "$saver" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  chmod -R u+rwX "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The user's own directories, and a copy of her files that the faults may break.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
settings="$XDG_CONFIG_HOME/chibisaver"
mkdir -p "$settings" && chmod 0700 "$XDG_CONFIG_HOME" "$settings"
install="$work/install"
cp -r "$top/build/share/chibisaver/drive_c/Program Files/kumorine2" "$install"
sheet="$install/SSaver/tgd/8bit/mofcb.tgd"
mask="$install/SSaver/tgd/8bit/mofcb_m.tgd"
tune="$install/SSaver/wave/psx_mofu.wav"
cp "$sheet" "$work/sheet.good"; cp "$mask" "$work/mask.good"; cp "$tune" "$work/tune.good"
printf '[Config]\r\n.\\InstallDirectory=%s\r\n' "$install" >"$settings/KUMORINE2.INI"
write_settings() {  # count size speed background sound
  printf '[Config]\r\nCheckSound=%s\r\nGirlNum=%s\r\nBackground=%s\r\nGirlSize=%s\r\nGirlSpeed=%s\r\n' \
    "$5" "$1" "$4" "$2" "$3" >"$settings/chibisaver.INI"
}
restore_files() {
  rm -rf "$settings/chibisaver.INI" "$sheet" "$mask" "$tune"
  cp "$work/sheet.good" "$sheet"; cp "$work/mask.good" "$mask"; cp "$work/tune.good" "$tune"
}

export SDL_AUDIODRIVER=dummy
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Waits until the saver's window is on the screen; false when the process ended first.
wait_window() {
  local pid=$1
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || return 1
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
# Presses a key and waits (at most 20 s) for the saver to end; its exit status goes to $ended
# ("hung" when it did not end).
end_with_key() {
  local pid=$1
  xdotool key q >/dev/null 2>&1 || true
  for _ in $(seq 400); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    ended=hung
    return
  fi
  ended=0
  wait "$pid" || ended=$?
}

failed=0

# 1. One long run with faults under it.
write_settings 50 3 10 1 1
"$bin/chibisaver" /s >"$work/saver.log" 2>&1 &
saver=$!
if ! wait_window "$saver"; then
  echo "soak: the saver did not show its window"; cat "$work/saver.log"; exit 1
fi
start=$(date +%s)
warm=0
peak=0
samples=0
while :; do
  now=$(( $(date +%s) - start ))
  [ "$now" -ge "$seconds" ] && break
  kill -0 "$saver" 2>/dev/null || break
  case $(( samples % 6 )) in
    0) write_settings $(( samples % 50 + 1 )) $(( samples % 10 + 1 )) 10 $(( samples % 2 )) 1 ;;
    1) head -c 3000 /dev/urandom >"$settings/chibisaver.INI" ;;
    2) head -c 700 "$work/sheet.good" >"$sheet.new" && mv "$sheet.new" "$sheet" ;;
    3) rm -f "$tune" && mkfifo "$tune" ;;
    4) chmod 0444 "$settings/chibisaver.INI" ;;
    5) restore_files ;;
  esac
  r=$(rss "$saver")
  [ "$now" -ge "$warmup" ] && [ "$warm" = 0 ] && warm=$r
  [ "$r" -gt "$peak" ] && peak=$r
  samples=$(( samples + 1 ))
  sleep 1
done
end=$(rss "$saver")
end_with_key "$saver"
status=$ended
saver=""
restore_files
echo "soak: the saver with 50 girls for ${seconds} s: resident ${warm} KiB after ${warmup} s of warm-up," \
  "${end} KiB at the end (peak ${peak} KiB, ${samples} samples, faults injected every second); ended with ${status}"
if [ "$status" != 0 ]; then echo "soak: FAILED: the saver did not end with 0 on a key"; cat "$work/saver.log"; failed=1; fi
if [ "$warm" -le 0 ] || [ $(( end - warm )) -gt "$(allowed "$warm")" ]; then
  echo "soak: FAILED: the saver's memory grew from ${warm} KiB to ${end} KiB"; failed=1
fi

# 2. Starts over broken files.
faults=(garbage-settings huge-settings readonly-settings fifo-settings short-sheet huge-sheet fifo-sheet
        missing-mask slow-tune fifo-tune garbage-tune directory-tune)
ok=0
for i in $(seq 0 $(( restarts - 1 ))); do
  fault=${faults[$(( i % ${#faults[@]} ))]}
  restore_files
  write_settings $(( (i * 7) % 50 + 1 )) $(( i % 10 + 1 )) $(( (i * 13) % 100 + 1 )) $(( i % 2 )) 1
  case $fault in
    garbage-settings) head -c 5000 /dev/urandom >"$settings/chibisaver.INI" ;;
    huge-settings) { yes '; a comment a hand edit left behind' | head -n 200000; cat "$settings/chibisaver.INI"; } \
                     >"$work/big.ini" && mv "$work/big.ini" "$settings/chibisaver.INI" ;;
    readonly-settings) chmod 0444 "$settings/chibisaver.INI" ;;
    fifo-settings) rm -f "$settings/chibisaver.INI" && mkfifo "$settings/chibisaver.INI" ;;
    short-sheet) head -c 100 "$work/sheet.good" >"$sheet" ;;
    huge-sheet) truncate -s 1900M "$sheet" ;;
    fifo-sheet) rm -f "$sheet" && mkfifo "$sheet" ;;
    missing-mask) rm -f "$mask" ;;
    slow-tune) printf 'RIFF\x2c\x10\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x01\x00\x00\x00\x02\x00\x00\x00\x02\x00\x10\x00data\x00\x10\x00\x00' >"$tune"
               head -c 4096 /dev/zero >>"$tune" ;;
    fifo-tune) rm -f "$tune" && mkfifo "$tune" ;;
    garbage-tune) head -c 4096 /dev/urandom >"$tune" ;;
    directory-tune) rm -f "$tune" && mkdir "$tune" ;;
  esac
  "$bin/chibisaver" /s >"$work/start.log" 2>&1 &
  pid=$!
  if ! wait_window "$pid"; then
    echo "soak: FAILED: with $fault the saver did not show its window"; cat "$work/start.log"; failed=1
    kill -9 "$pid" 2>/dev/null || true
    continue
  fi
  sleep 0.3
  end_with_key "$pid"
  status=$ended
  if [ "$status" != 0 ]; then
    echo "soak: FAILED: with $fault the saver ended with $status"; cat "$work/start.log"; failed=1
  else
    ok=$(( ok + 1 ))
  fi
done
restore_files
echo "soak: ${ok} of ${restarts} starts over broken files showed the window and ended with 0 on a key"

# 3. The recorder: many ticks, many girls and sizes.
"$bin/chibisaver-record" --screen 800x600 --girls 50 --girl-size 4 --speed 10 --ticks "$ticks" --seed 7 \
  --windows-dir "$settings" --install-dir "$install" >"$work/record.log" 2>&1 &
recorder=$!
rwarm=0; rend=0; rsamples=0
while kill -0 "$recorder" 2>/dev/null; do
  r=$(rss "$recorder")
  [ "$r" -gt 0 ] && rend=$r
  [ "$rsamples" = 10 ] && rwarm=$r
  rsamples=$(( rsamples + 1 ))
  sleep 0.2
done
status=0
wait "$recorder" || status=$?
echo "soak: the recorder for ${ticks} ticks with 50 girls: resident ${rwarm} KiB after 2 s, ${rend} KiB at the" \
  "last sample (${rsamples} samples); ended with ${status}"
if [ "$status" != 0 ]; then echo "soak: FAILED: the recorder ended with $status"; cat "$work/record.log"; failed=1; fi
if [ "$rwarm" -eq 0 ]; then
  echo "soak: FAILED: the recorder ended before its warm-up sample; give it more ticks (SOAK_TICKS)"; failed=1
elif [ $(( rend - rwarm )) -gt "$(allowed "$rwarm")" ]; then
  echo "soak: FAILED: the recorder's memory grew from ${rwarm} KiB to ${rend} KiB"; failed=1
fi
exit "$failed"
