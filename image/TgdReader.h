// The TGD sheet reader: one sheet file, decoded by the process-wide decoder and prepared for the
// background it is drawn over.
#pragma once
#include "../platform/framework/afx.h"

// What a sheet is drawn over, as far as the reader prepares it.
struct SheetBackground {
    // The Background setting: 0 draws over the desktop snapshot, anything else over black.
    int background;
    // Over the desktop, the sheet is moved onto this palette when the display has palettes...
    HPALETTE systemPalette;
    // ...as this window's context tells.
    HWND window;
};

// Reads the open TGD file into a new movable block at `sheet`. Over black, the sheet's own
// palette replaces `*palette`; over the desktop the sheet is moved onto the system palette.
// `height`, when given, receives the sheet's height. 1 when read; 0 when the file is not a
// usable sheet, and then nothing is changed.
int ReadTgdSheet(HANDLE file, const SheetBackground& over, HGLOBAL* sheet, HPALETTE* palette, int* height);
