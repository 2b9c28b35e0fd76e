// The TGD sheet reader: one sheet file, decoded by the process-wide decoder and prepared for the
// background it is drawn over.
#include "TgdReader.h"

#include "PackedBitmap.h"
#include "Palette.h"
#include "TgdDecoder.h"

namespace {

// The payload in a new block, left locked at `at`.
HGLOBAL ReadPayload(HANDLE file, LONG size, BYTE** at) {
    HGLOBAL payload = GlobalAlloc(GMEM_MOVEABLE, (size_t)size);
    if (!payload) return nullptr;
    *at = (BYTE*)GlobalLock(payload);
    // A file that shrank under us would leave part of the payload unread; such a sheet is
    // refused rather than decoded from whatever the block held.
    if (!*at || _hread((HFILE)(INT_PTR)file, *at, size) != size) {
        if (*at) GlobalUnlock(payload);
        GlobalFree(payload);
        return nullptr;
    }
    return payload;
}

}  // namespace

int ReadTgdSheet(HANDLE file, const SheetBackground& over, HGLOBAL* sheet, HPALETTE* palette, int* height) {
    HFILE handle = (HFILE)(INT_PTR)file;
    LONG fileSize = _llseek(handle, 0, FILE_END);
    _llseek(handle, 0, FILE_BEGIN);
    BYTE header[kTgdHeaderSize];
    LONG got = _hread(handle, header, kTgdHeaderSize);
    if (!IsTgdHeader(header, got)) return 0;
    // A payload too short for its size field declares no image at all.
    LONG payloadSize = fileSize - kTgdHeaderSize;
    if (payloadSize < 4) return 0;
    // A file longer than its declared image can use is refused before it is read: a huge file
    // must not be taken into memory whole.
    BYTE sizeField[4];
    if (_hread(handle, sizeField, 4) != 4 || (unsigned long long)payloadSize > TgdLongestUsefulPayload(sizeField))
        return 0;
    _llseek(handle, kTgdHeaderSize, FILE_BEGIN);

    BYTE* payloadBytes = nullptr;
    HGLOBAL payload = ReadPayload(file, payloadSize, &payloadBytes);
    if (!payload) return 0;
    DWORD unpackedSize = 0;
    HGLOBAL block = UnpackTgdPayload(payloadBytes, (size_t)payloadSize, &unpackedSize);
    GlobalUnlock(payload);
    GlobalFree(payload);
    if (!block) return 0;

    BYTE* image = (BYTE*)GlobalLock(block);
    if (!image || TgdImageProblem(image, unpackedSize)) {
        if (image) GlobalUnlock(block);
        GlobalFree(block);
        return 0;
    }
    *sheet = block;
    FixTgdImageHeader(image);
    PackedBitmap bitmap = PackedBitmap::InFileImage(image, unpackedSize);
    BITMAPINFOHEADER* info = (BITMAPINFOHEADER*)bitmap.Info();

    if (over.background != 0) {
        if (*palette) DeleteObject(*palette);
        *palette = PaletteFromDib(info);
    } else {
        HDC dc = ::GetDC(over.window);
        if (GetDeviceCaps(dc, NUMCOLORS) != -1) RemapToPalette(CPalette::FromHandle(over.systemPalette), block);
        ::ReleaseDC(over.window, dc);
    }
    if (height) *height = (int)bitmap.Header().biHeight;
    GlobalUnlock(block);
    return 1;
}
