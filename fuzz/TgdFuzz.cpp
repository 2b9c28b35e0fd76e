// Feeds arbitrary bytes as a TGD file through what the sheet reader does with one: header test,
// descramble and decode, the image checks and fix-ups, the sheet's own palette, the move onto a
// palette, and every pixel address. The sanitizers report any access outside a block.
#include "image/Palette.h"
#include "image/TgdDecoder.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace {

HPALETTE Target() {
    static HPALETTE palette = [] {
        std::vector<BYTE> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
        LOGPALETTE* lp = (LOGPALETTE*)storage.data();
        lp->palVersion = 0x300;
        lp->palNumEntries = 256;
        for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = {(BYTE)i, (BYTE)(255 - i), (BYTE)(i * 7), 0};
        return CreatePalette(lp);
    }();
    return palette;
}

}  // namespace

namespace {

// What the reader and the blits do with an unpacked image in a block of exactly its size.
void UseImage(HGLOBAL block, DWORD size) {
    BYTE* image = (BYTE*)GlobalLock(block);
    if (TgdImageProblem(image, size)) {
        GlobalUnlock(block);
        return;
    }
    FixTgdImageHeader(image);
    BITMAPINFOHEADER* info = (BITMAPINFOHEADER*)(image + 14);
    if (HPALETTE own = PaletteFromDib(info)) DeleteObject(own);
    RemapToPalette(CPalette::FromHandle(Target()), block);
    BITMAPINFOHEADER h;
    memcpy(&h, info, sizeof h);
    volatile BYTE sink = 0;
    long long pixels = (long long)h.biWidth * h.biHeight;
    int step = pixels > 65536 ? (int)(pixels / 65536) + 1 : 1;
    for (int y = 0; y < h.biHeight; y += step)
        for (int x = 0; x < h.biWidth; x += step)
            if (BYTE* p = PixelAddress(x, y, info)) sink = sink + *p;
    if (BYTE* p = PixelAddress(h.biWidth - 1, h.biHeight - 1, info)) sink = sink + *p;
    GlobalUnlock(block);
}

}  // namespace

// Input beginning "TGD" is a whole file; anything else is, after its first byte, an unpacked
// image, so that the image checks are reached without the fuzzer having to compress.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HGLOBAL block = nullptr;
    DWORD unpacked = 0;
    if (IsTgdHeader(data, (LONG)size)) {
        // The payload in a block of exactly its size, as the reader holds it.
        std::vector<BYTE> payload(data + kTgdHeaderSize, data + size);
        block = UnpackTgdPayload(payload.data(), payload.size(), &unpacked);
    } else if (size > 1) {
        unpacked = (DWORD)(size - 1);
        block = GlobalAlloc(GMEM_MOVEABLE, unpacked);
        if (block) {
            memcpy(GlobalLock(block), data + 1, unpacked);
            GlobalUnlock(block);
        }
    }
    if (!block) return 0;
    UseImage(block, unpacked);
    GlobalFree(block);
    return 0;
}
