// Measuring device-independent bitmaps, building palettes from them, and moving them onto a
// given palette.
// Every field is read through the packed-bitmap view, which reads from a copy of the header: the
// info header of a TGD image sits 14 bytes into its block, so it is not 4-byte aligned.
#include "Palette.h"

#include "PackedBitmap.h"

namespace {

// The one colour table the routines fill: 256 entries, as many as an 8-bit bitmap can index.
constexpr int kTableEntries = 256;

}  // namespace

WORD ColourCount(const BITMAPINFOHEADER* header) { return PackedBitmap::Trusted(header).ColourCount(); }

WORD ColourTableSize(const BITMAPINFOHEADER* header) { return PackedBitmap::Trusted(header).ColourTableSize(); }

HPALETTE PaletteFromDib(const BITMAPINFOHEADER* header) {
    PackedBitmap bitmap = PackedBitmap::Trusted(header);
    WORD n = bitmap.ColourCount();
    if (n == 0) return nullptr;
    LOGPALETTE* palette = (LOGPALETTE*)LocalAlloc(LMEM_ZEROINIT, (size_t)n * 4 + 8);
    if (!palette) return nullptr;
    palette->palNumEntries = n;
    palette->palVersion = 0x300;
    const BYTE* table = bitmap.ColourTable();
    for (WORD i = 0; i < n; ++i) {
        const BYTE* quad = table + 4 * i;
        PALETTEENTRY& entry = palette->palPalEntry[i];
        entry.peRed = quad[2];
        entry.peGreen = quad[1];
        entry.peBlue = quad[0];
        entry.peFlags = 0;
    }
    HPALETTE result = CreatePalette(palette);
    LocalFree(palette);
    return result;
}

BYTE* PixelAddress(int x, int y, BITMAPINFOHEADER* header) {
    PackedBitmap bitmap = PackedBitmap::Trusted(header);
    const BITMAPINFOHEADER& h = bitmap.Header();
    if (x < 0 || x >= h.biWidth || y < 0 || y >= h.biHeight) return nullptr;
    BYTE* row = bitmap.Row(y);
    switch (h.biBitCount) {
    case 1:
        return row + x / 8;
    case 4:
        return row + x / 2;
    case 8:
        return row + x;
    case 16:
        return row + 2LL * x;
    case 24:
        return row + 3LL * x;
    default:
        return nullptr;
    }
}

int RemapToPalette(CPalette* palette, HGLOBAL block) {
    if (!palette || !palette->GetSafeHandle()) return 0;
    HPALETTE handle = (HPALETTE)palette->GetSafeHandle();
    DWORD countBuffer = 0;
    if (GetObjectA(handle, 4, &countBuffer) == 0) return 0;
    UINT n = countBuffer & 0xFFFF;
    // The entry buffer and an 8-bit pixel hold at most 256 entries; an empty palette has no
    // nearest entry.
    if (n == 0 || n > kTableEntries) return 0;
    PALETTEENTRY entries[kTableEntries] = {};
    if (GetPaletteEntries(handle, 0, n, entries) != n) return 0;

    BYTE* base = (BYTE*)GlobalLock(block);
    if (!base) return 0;
    // Only a bitmap laid out as the sheets are is moved: 8 bits per pixel behind a full 256-entry
    // table, so the new table fits exactly where the old one was and the pixels stay where the
    // blit looks for them, and the whole pixel area lies inside the block.
    PackedBitmap bitmap = PackedBitmap::InFileImage(base, GlobalSize(block));
    BITMAPINFOHEADER h = bitmap.Header();
    bool fits = h.biSize == sizeof h && h.biBitCount == 8 && h.biClrUsed == kTableEntries && bitmap.RowsFit();
    if (!fits) {
        GlobalUnlock(block);
        return 0;
    }

    BYTE* table = bitmap.ColourTable();
    BYTE map[kTableEntries];
    for (int i = 0; i < kTableEntries; ++i) {
        const BYTE* quad = table + 4 * i;
        UINT k = GetNearestPaletteIndex(handle, RGB(quad[2], quad[1], quad[0]));
        map[i] = (BYTE)(k < n ? k : 0);
    }
    BYTE* pixels = bitmap.Pixels();
    const long long pixelBytes = bitmap.PixelBytes();
    for (long long i = 0; i < pixelBytes; ++i) pixels[i] = map[pixels[i]];

    for (int i = 0; i < kTableEntries; ++i) {
        BYTE* quad = table + 4 * i;
        bool inPalette = (UINT)i < n;
        quad[0] = inPalette ? entries[i].peBlue : 0;
        quad[1] = inPalette ? entries[i].peGreen : 0;
        quad[2] = inPalette ? entries[i].peRed : 0;
        quad[3] = 0;
    }
    // The table written is always 256 entries long. It stays declared so, whatever the palette's
    // size, so that the pixels are found behind it.
    h.biClrUsed = kTableEntries;
    bitmap.SetHeader(h);
    GlobalUnlock(block);
    return 1;
}
