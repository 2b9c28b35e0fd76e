// Logical palettes on Linux. The display is true-colour, so palettes only hold entries and
// answer nearest-colour questions.
#include "gdi_internal.h"
#include "win32/gdi.h"

#include <string.h>

// The platform takes any version number and an empty palette alike.
HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette) return nullptr;
    auto* p = new PaletteRec;
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return (HPALETTE)GdiRegister(p);
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
    PaletteRec* p = GdiPalette(palette);
    if (!p) return 0;
    UINT size = (UINT)p->entries.size();
    if (!entries) return size;
    if (start >= size) return 0;
    if (count > size - start) count = size - start;
    memcpy(entries, p->entries.data() + start, count * sizeof(PALETTEENTRY));
    return count;
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, LPPALETTEENTRY) {
    // A display without a palette has no system palette to read.
    return 0;
}

// The nearest entry by squared distance in red, green and blue; among equally near entries the
// first. The high byte of the colour is ignored. An empty palette answers 0.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    PaletteRec* p = GdiPalette(palette);
    if (!p) return CLR_INVALID;
    if (p->entries.empty()) return 0;
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    UINT best = 0;
    long bestDistance = -1;
    for (UINT i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        long dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}
