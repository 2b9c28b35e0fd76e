#!/usr/bin/env bash
# Renders every manual page in the directory given as man(1) does, and as groff does with every
# warning on, and checks that each has a NAME line the whatis database can read. Any message on
# standard error fails the check.
set -uo pipefail
dir=$1
pages=("$dir"/*.[0-9])
[ -e "${pages[0]}" ] || { echo "no manual pages in $dir"; exit 1; }
status=0
for page in "${pages[@]}"; do
    name=$(basename "$page")
    messages=$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null; } 2>&1
                { groff -k -ww -z -man -Tutf8 "$page"; } 2>&1 )
    if [ -n "$messages" ]; then
        echo "$name:"; echo "$messages"; status=1
    fi
    if ! lexgrog "$page" >/dev/null; then
        echo "$name: lexgrog cannot read its NAME section"; status=1
    fi
    # Every page has a synopsis, a description and its sections' cross references.
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
        grep -q "^$section" <<<"$text" || { echo "$name: no $section section"; status=1; }
    done
    echo "$name: $(lexgrog "$page" | cut -d: -f2-)"
done
exit $status
