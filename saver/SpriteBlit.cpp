// The sprite blit: one frame of one sprite, transparent around its outline, enlarged and mirrored.
// The mask sheet is white where the sprite is opaque and black elsewhere, the image sheet holds
// the sprite's colours and is white elsewhere: ORing the mask and then ANDing the image leaves the
// background around the sprite and shows the sprite's own colours inside it.
#include "SaverWindow.h"
#include "../image/PackedBitmap.h"

namespace {

// Lines of a frame row, and the three unused lines above row 0.
constexpr int kRowHeight = 40;
constexpr int kTopMargin = 3;

// One pass: the sheet's source rectangle stretched onto the destination with `rop`. A sheet that
// did not load has an empty handle and draws nothing.
void BlitSheet(HDC dc, HGLOBAL sheet, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
               DWORD rop) {
    if (!sheet) return;
    BYTE* block = static_cast<BYTE*>(GlobalLock(sheet));
    if (!block) return;
    // The block is a BMP file image: the file header, then the info header, the colour table and
    // the bottom-up pixel rows, all checked against the block when the sheet was read.
    PackedBitmap bitmap = PackedBitmap::Trusted(block + kDibFileHeaderSize);
    StretchDIBits(dc, x, y, width, height, srcX, srcY, srcWidth, kRowHeight, bitmap.Pixels(),
                  reinterpret_cast<const BITMAPINFO*>(bitmap.Info()), DIB_RGB_COLORS, rop);
    GlobalUnlock(sheet);
}

}  // namespace

void SaverWindow::DrawSpriteFrame(int x, int y, int column, int row, int frameWidth, BOOL mirrored) {
    HDC dc = backBufferDC.m_hDC;
    // The platform counts a bottom-up bitmap's source lines from its bottom line.
    const int srcY = sheetHeight - (kTopMargin + kRowHeight + kRowHeight * row);
    // A negative source width mirrors; the column is then the frame's right-hand end.
    const int srcWidth = mirrored ? -frameWidth : frameWidth;
    const int width = frameWidth * GirlSize, height = kRowHeight * GirlSize;

    HPALETTE previous = SelectPalette(dc, Background != 0 ? maskPalette : systemPalette, FALSE);
    RealizePalette(dc);
    BlitSheet(dc, maskSheet, x, y, width, height, column, srcY, srcWidth, SRCPAINT);
    if (Background != 0) {
        SelectPalette(dc, imagePalette, FALSE);
        RealizePalette(dc);
    }
    BlitSheet(dc, imageSheet, x, y, width, height, column, srcY, srcWidth, SRCAND);
    SelectPalette(dc, previous, FALSE);
}
