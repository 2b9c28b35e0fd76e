// Small sprite sheets built in the tests, in the form the sheet reader leaves them: a BMP file
// image (file header, info header, colour table, bottom-up rows) in a movable memory block.
#pragma once
#include "platform/win32.h"

#include <stdint.h>

#include <functional>
#include <vector>

namespace test_sheets {

// pixel(x, lineFromTop) gives a palette index (8-bit) or 0x00RRGGBB (24-bit).
HGLOBAL MakeSheet(int width, int height, int bpp, const std::vector<uint32_t>& palette,
                  const std::function<uint32_t(int, int)>& pixel);

// The sheet's rows 0 to 11 and its 32-pixel columns: the colour of each frame cell.
uint32_t CellColour(int cellColumn, int row);
// A 256 x height 8-bit image sheet with a distinct colour per 32 x 40 cell (row n from line
// 3 + 40 n; the three lines above row 0 are grey), and its mask: white inside each cell's
// sprite (the cell minus a 4-pixel border), black elsewhere.
HGLOBAL CellImageSheet(int height = 483);
HGLOBAL CellMaskSheet(int height = 483);
// Whether a cell pixel (x in 0..31 within the cell, line within the row) is inside the sprite.
bool InsideSprite(int cellX, int cellLine);

// A 24-bit sheet whose pixels name their own place: blue the column, green and red the line
// counted from the top (0x80 | line >> 8 in red, so no pixel is black). With a mask that is all
// white, the destination shows exactly which sheet pixel it took.
HGLOBAL PlaceSheet(int height = 483);
HGLOBAL WhiteSheet(int height = 483);
inline uint32_t PlaceColour(int x, int line) {
    return 0x800000u | (uint32_t)(line >> 8) << 16 | (uint32_t)(line & 0xFF) << 8 | (uint32_t)x;
}
inline int PlaceColumn(uint32_t colour) { return (int)(colour & 0xFF); }
inline int PlaceLine(uint32_t colour) { return (int)((colour >> 8) & 0xFF) | (int)((colour >> 16) & 0x7F) << 8; }

}  // namespace test_sheets
