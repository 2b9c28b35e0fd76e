// Every file the artwork ships as, built in memory: the build writes them, the tests read them.
#pragma once

#include "Formats.h"

#include <string>

namespace artgen {

// The image sheet (her colours, white elsewhere) and the mask sheet (white where she is).
Bytes ImageSheetBmp();
Bytes MaskSheetBmp();
// The sheet over a checkerboard, enlarged, for looking at (top row first).
std::vector<Rgba> SheetPreviewPixels(int scale);
Bytes SheetPreviewPng(int scale);

Bytes TuneWav();

// Her face: 32 x 32 in 16 and 256 colours and 16 x 16 in 16 colours.
std::vector<IconImage> IconImages();
Bytes IconIco();
// The icon at any of 16, 32, 48, 64, 128 and 256 pixels, for desktop menus.
Bytes IconPng(int size);
extern const int kIconPngSizes[6];

Bytes CursorCur();

}  // namespace artgen
