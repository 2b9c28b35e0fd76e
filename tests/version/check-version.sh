#!/usr/bin/env bash
# check-version.sh VERSION SOURCE_DIR BIN_DIR MAN_DIR: every place that shows the version shows
# VERSION. Prints each disagreement and exits 1 when there is any.
set -uo pipefail
version=$1 src=$2 bin=$3 man=$4
status=0
disagree() { echo "$1: '$2', not '$version'"; status=1; }

for program in chibisaver tgdtool chibisaver-record; do
    out=$("$bin/$program" --version 2>&1) || disagree "$program --version fails" "$out"
    [ "$out" = "$program $version" ] || disagree "$program --version" "$out"
done

pages=("$man"/*.[0-9])
[ -e "${pages[0]}" ] || { echo "no manual pages in $man"; status=1; }
for page in "${pages[@]}"; do
    [ -e "$page" ] || continue
    # The page's footer: the fourth field of its title line.
    footer=$(sed -n 's/^\.TH "[^"]*" "[^"]*" "[^"]*" "\([^"]*\)".*/\1/p' "$page")
    [ "$footer" = "chibisaver $version" ] || disagree "$(basename "$page")'s footer" "$footer"
done

changelog=$(sed -n '1s/^chibisaver (\([^)]*\)).*/\1/p' "$src/debian/changelog")
[ "$changelog" = "$version" ] || disagree "debian/changelog's latest entry" "$changelog"

news=$(sed -n 's/^## \([0-9][0-9.]*\).*/\1/p' "$src/NEWS.md" | head -n 1)
[ "$news" = "$version" ] || disagree "NEWS.md's latest entry" "$news"

exit $status
