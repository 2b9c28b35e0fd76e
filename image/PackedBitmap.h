// Reading and writing the info header of a packed bitmap wherever it lies in memory.
#pragma once
#include "../platform/win32.h"

// A TGD image begins with the 14-byte file header; the info header follows it.
constexpr size_t kDibFileHeaderSize = 14;

// The header is copied, not loaded in place: behind a 14-byte file header it is not aligned.
inline BITMAPINFOHEADER ReadDibHeader(const void* at) {
    BITMAPINFOHEADER h;
    memcpy(&h, at, sizeof h);
    return h;
}

inline void WriteDibHeader(void* at, const BITMAPINFOHEADER& h) { memcpy(at, &h, sizeof h); }

// Bytes per pixel row: every row starts on a 4-byte boundary. Wide enough for any header.
inline long long DibRowSize(const BITMAPINFOHEADER& h) {
    return ((long long)h.biBitCount * h.biWidth + 31) / 32 * 4;
}
