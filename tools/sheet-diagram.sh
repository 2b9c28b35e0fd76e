#!/usr/bin/env bash
# Draws the layout of the sprite sheet over the real sheet, for people who paint a character of
# their own: the unused top lines, the twelve rows with their line numbers, every cell with its
# number and width, and what the saver uses each row for.
#
#   tools/sheet-diagram.sh TGDTOOL IMAGE.tgd MASK.tgd OUT.png
#
# The sheets are read back through tgdtool, as the saver decodes them (image first, then mask);
# the figures are shown over a light checkerboard where the mask leaves them transparent.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 TGDTOOL IMAGE.tgd MASK.tgd OUT.png" >&2; exit 2; }
tgdtool=$1 image=$2 mask=$3 out=$4

scale=3        # sheet pixels to diagram pixels
top=3          # lines above the first row
row_height=40
left=330       # the label column
header=54      # the ruler above the sheet
font=DejaVu-Sans
bold=DejaVu-Sans-Bold

# row: cells, cell width, what the saver uses it for
rows=(
    "8 32 walks towards you (down)"
    "8 32 walks to the right (mirrored: left)"
    "8 32 walks up and to the right, from behind"
    "8 32 walks down and to the right"
    "8 32 walks away from you (up)"
    "7 32 looks around"
    "3 40 stops from a run: 3 wide cells"
    "8 32 runs off to the right"
    "5 32 waves; 3 and 4: her resting loop"
    "7 32 hums"
    "5 32 twirls one way"
    "5 32 twirls back"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/sheet-diagram.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$tgdtool" unpack "$image" "$work/image.bmp" "$mask" "$work/mask.bmp" >/dev/null

read -r width height < <(identify -format '%w %h\n' "$work/image.bmp")
sw=$((width * scale)) sh=$((height * scale))

# The figures where the mask is white, a checkerboard where it is black.
convert -size "${width}x${height}" xc: -fx '(floor(i/4) + floor(j/4)) % 2 ? 0.96 : 0.88' "$work/board.png"
convert "$work/board.png" "$work/image.bmp" "$work/mask.bmp" -composite -filter point \
    -resize "$((scale * 100))%" "$work/sheet.png"

draw=()
# The unused top lines.
draw+=(-fill '#e04040a0' -stroke none -draw "rectangle $left,$header $((left + sw - 1)),$((header + top * scale - 1))")
draw+=(-fill '#c03030' -font "$font" -pointsize 13 -draw "text 12,$((header + 10)) 'lines 0 to 2: unused (3 lines)'")

for r in "${!rows[@]}"; do
    read -r cells cell_width what <<<"${rows[$r]}"
    y0=$((top + r * row_height))
    py=$((header + y0 * scale))
    colour='#1e78c8'
    [ "$cell_width" -ne 32 ] && colour='#e07010'
    # Label: row number, its lines, its cells, its use.
    draw+=(-stroke none -fill '#202020' -font "$bold" -pointsize 17
        -draw "text 12,$((py + 26)) 'row $r'")
    draw+=(-font "$font" -pointsize 14 -fill '#404040'
        -draw "text 92,$((py + 26)) 'lines $y0 to $((y0 + row_height - 1))'")
    draw+=(-fill "$colour" -draw "text 12,$((py + 52)) '$cells cells, $cell_width px wide'")
    draw+=(-fill '#202020' -pointsize 13 -draw "text 12,$((py + 78)) \"$what\"")
    # The cells, numbered, and the unused rest of the row.
    for ((c = 0; c < cells; c++)); do
        x0=$((left + c * cell_width * scale))
        x1=$((x0 + cell_width * scale - 1))
        draw+=(-fill none -stroke "$colour" -strokewidth 2
            -draw "rectangle $((x0 + 1)),$((py + 1)) $((x1 - 1)),$((py + row_height * scale - 2))")
        draw+=(-stroke none -fill "$colour" -font "$bold" -pointsize 12 -draw "text $((x0 + 5)),$((py + 15)) '$c'")
    done
    used=$((cells * cell_width))
    if [ "$used" -lt "$width" ]; then
        draw+=(-stroke none -fill '#80808060'
            -draw "rectangle $((left + used * scale)),$py $((left + sw - 1)),$((py + row_height * scale - 1))")
        draw+=(-fill '#606060' -font "$font" -pointsize 12
            -draw "text $((left + used * scale + 8)),$((py + 64)) 'unused'")
    fi
    # A line under the label, across to the sheet.
    draw+=(-stroke '#c8c8c8' -strokewidth 1 -draw "line 8,$((py + row_height * scale - 1)) $((left - 8)),$((py + row_height * scale - 1))")
done

# The ruler: sheet columns every 32 pixels, and where row 6's wide cells end.
draw+=(-stroke none -fill '#202020' -font "$bold" -pointsize 15 -draw "text 12,22 'The sprite sheet: $width x $height pixels'")
draw+=(-font "$font" -pointsize 12 -fill '#404040' -draw "text 12,42 'shown $scale times enlarged; x in sheet pixels'")
for x in $(seq 0 32 "$width"); do
    px=$((left + x * scale))
    [ "$x" -eq "$width" ] && px=$((px - 1))
    draw+=(-stroke '#404040' -strokewidth 1 -draw "line $px,$((header - 10)) $px,$((header - 1))")
    draw+=(-stroke none -fill '#404040' -pointsize 11 -draw "text $((px - 8)),$((header - 14)) '$x'")
done

convert -size "$((left + sw + 16))x$((header + sh + 16))" xc:white \
    "$work/sheet.png" -geometry "+$left+$header" -composite "${draw[@]}" \
    -depth 8 -strip "$out"
