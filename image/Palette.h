// Measuring device-independent bitmaps, building palettes from them, and moving them onto a
// given palette.
#pragma once
#include "../platform/framework/afx.h"

// How many entries the bitmap's colour table holds.
WORD ColourCount(const BITMAPINFOHEADER* header);
// The colour table's length in bytes.
WORD ColourTableSize(const BITMAPINFOHEADER* header);
// A new logical palette holding the bitmap's colour table, or an empty handle without one.
HPALETTE PaletteFromDib(const BITMAPINFOHEADER* header);
// Where pixel (x, y), counted from the top-left, begins; null outside the bitmap or at a depth
// other than 1, 4, 8, 16 and 24.
BYTE* PixelAddress(int x, int y, BITMAPINFOHEADER* header);
// Moves the bitmap in `block` (a TGD image: 14-byte file header, then the info header) onto the
// palette. 1 when done, 0 when refused (nothing changed).
int RemapToPalette(CPalette* palette, HGLOBAL block);
