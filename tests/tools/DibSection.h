// The tests' drawing surface: a 32-bit DIB section, top row first, whose pixels the test reads
// and writes directly.
#pragma once
#include "platform/win32.h"

#include <stdint.h>

// A 32-bit top-down DIB section of width x height for `dc`'s device; its pixels in `*pixels`.
inline HBITMAP CreateDibSection32(HDC dc, int width, int height, uint32_t** pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<uint32_t*>(bits);
    return bitmap;
}
