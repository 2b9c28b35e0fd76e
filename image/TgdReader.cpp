// The TGD sheet reader: the image sheet and its mask, each from its own file under the install
// directory, decoded by the process-wide decoder and prepared for the chosen background.
#include "../saver/SaverWindow.h"
#include "Palette.h"
#include "TgdDecoder.h"

namespace {

// What tells the two sheets apart.
struct SheetTarget {
    HGLOBAL* sheet;
    HPALETTE* palette;
    int* height;  // null: the sheet height is not taken from this sheet
};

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

int ReadSheet(SaverWindow& window, HANDLE file, const SheetTarget& target) {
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
    *target.sheet = block;
    FixTgdImageHeader(image);
    BITMAPINFOHEADER* info = (BITMAPINFOHEADER*)(image + 14);

    if (window.Background != 0) {
        if (*target.palette) DeleteObject(*target.palette);
        *target.palette = PaletteFromDib(info);
    } else {
        CClientDC dc(&window);
        if (dc.GetDeviceCaps(NUMCOLORS) != -1) RemapToPalette(CPalette::FromHandle(window.systemPalette), block);
    }
    if (target.height) {
        LONG height;
        memcpy(&height, (BYTE*)info + offsetof(BITMAPINFOHEADER, biHeight), sizeof height);
        *target.height = (int)height;
    }
    GlobalUnlock(block);
    return 1;
}

void LoadSheet(SaverWindow& window, const char* relativePath, int (SaverWindow::*read)(HANDLE)) {
    AssetPath path = window.BuildAssetPath(relativePath);
    HANDLE file = CreateFileA(path.text, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    (window.*read)(file);
    CloseHandle(file);
}

}  // namespace

void SaverWindow::LoadImageSheet() { LoadSheet(*this, "SSaver\\tgd\\8bit\\mofcb.tgd", &SaverWindow::ReadImageSheet); }

void SaverWindow::LoadMaskSheet() { LoadSheet(*this, "SSaver\\tgd\\8bit\\mofcb_m.tgd", &SaverWindow::ReadMaskSheet); }

int SaverWindow::ReadImageSheet(HANDLE file) { return ReadSheet(*this, file, {&imageSheet, &imagePalette, &sheetHeight}); }

int SaverWindow::ReadMaskSheet(HANDLE file) { return ReadSheet(*this, file, {&maskSheet, &maskPalette, nullptr}); }
