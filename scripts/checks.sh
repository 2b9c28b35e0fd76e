# What the scripts of checks on real servers and compositors share (scripts/test-wayland.sh,
# scripts/test-idle.sh, scripts/test-gnome.sh with scripts/gnome-harness.sh): the count of their
# checks, the processes they started, the user's settings file and the sanitizers' settings.
# Sourced; the script sets `mark` (a VAR=VALUE its processes carry in their environment) and
# `home` before it uses them.

passed=0 failed=0 skipped=0
failures=()

# counted NAME CODE: counts one check's outcome and says it; CODE 77 is a skip with its reason.
# Its status is 0 for a pass or a skip, else 1.
counted() {
    local name=$1 code=$2
    if [ "$code" -eq 0 ]; then
        echo "ok: $name"
        passed=$((passed + 1))
    elif [ "$code" -eq 77 ]; then
        echo "SKIPPED: $name"
        skipped=$((skipped + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
        failures+=("$name")
        return 1
    fi
}

# checks_summary: the counts, and the failed checks' names; the status is non-zero when any failed.
checks_summary() {
    echo "$passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ] || { printf 'FAILED: %s\n' "${failures[@]}"; return 1; }
}

# marked: the processes that carry the mark, and so were started by the script or by what it
# started in turn (D-Bus services, portals, swaybg).
marked() {
    local p
    for p in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "$mark" && echo "${p#/proc/}"
    done
}

# settings INI-LINES...: the user's settings file, her sound off unless the lines turn it on.
settings() {
    printf '[Config]\r\nCheckSound=0\r\n' >"$home/.config/chibisaver/chibisaver.INI"
    printf '%s\r\n' "$@" >>"$home/.config/chibisaver/chibisaver.INI"
    [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$home/.config/chibisaver/chibisaver.INI"
    chmod 600 "$home/.config/chibisaver/chibisaver.INI"
}

# The sanitizers' settings go along to what runs as the user (a build under them is tested too).
sanitizers=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && sanitizers+=("$v=${!v}"); done
unset v
