/*
 * Lays out BMP file images byte by byte in global memory, so tests get sprite sheets without
 * reading any image from disk. The sheet builders supply a size, a depth, a palette and a function
 * from position to pixel, and one shared routine turns these into headers, colour table and rows.
 * The image and mask sheets classify positions through the same two helpers, so their sprite
 * outlines match. Nothing here frees a block; that is left to the caller.
 */
#include "TestSheets.h"

#include <string.h>

namespace test_sheets {

HGLOBAL MakeSheet(int width, int height, int bpp, const std::vector<uint32_t>& palette,
                  const std::function<uint32_t(int, int)>& pixel) {
    // Rows are padded to a multiple of 4 bytes, as BMP requires: a 3-pixel row at 24 bits needs 9
    // bytes and takes (72 + 31) / 32 * 4 = 12.
    const int stride = ((width * bpp + 31) / 32) * 4;
    const size_t tableBytes = palette.size() * 4;
    const size_t offBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + tableBytes;
    const size_t total = offBits + (size_t)stride * height;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
    BYTE* p = static_cast<BYTE*>(GlobalLock(block));
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfSize = (DWORD)total;
    file.bfOffBits = (DWORD)offBits;
    memcpy(p, &file, sizeof file);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = (WORD)bpp;
    info.biCompression = BI_RGB;
    info.biClrUsed = (DWORD)palette.size();
    memcpy(p + sizeof file, &info, sizeof info);
    for (size_t i = 0; i < palette.size(); ++i) memcpy(p + sizeof file + sizeof info + i * 4, &palette[i], 4);
    BYTE* rows = p + offBits;
    for (int line = 0; line < height; ++line) {
        BYTE* row = rows + (size_t)(height - 1 - line) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t v = pixel(x, line);
            if (bpp == 8) {
                row[x] = (BYTE)v;
            } else {
                row[x * 3] = (BYTE)v;
                row[x * 3 + 1] = (BYTE)(v >> 8);
                row[x * 3 + 2] = (BYTE)(v >> 16);
            }
        }
    }
    GlobalUnlock(block);
    return block;
}

uint32_t CellColour(int cellColumn, int row) {
    // Index 1 + row * 8 + column; every colour has its high bit in each channel clear or set in
    // a pattern of its own, so no two cells look alike.
    uint32_t i = (uint32_t)(1 + row * 8 + cellColumn);
    // Odd multipliers modulo 256 never map two of the indices 1 to 96 to the same value, so each
    // channel alone tells the cells apart; index 1 gives 0x358024.
    return ((i * 53u) & 0xFF) << 16 | ((i * 97u + 31u) & 0xFF) << 8 | ((i * 29u + 7u) & 0xFF);
}

bool InsideSprite(int cellX, int cellLine) { return cellX >= 4 && cellX < 28 && cellLine >= 4 && cellLine < 36; }

namespace {
int CellIndex(int x, int line) {
    // Position (40, 50) gives 1 + (47 / 40) * 8 + 40 / 32 = 10; the result 0 is kept for lines
    // outside the twelve rows.
    if (line < 3 || line >= 3 + 40 * 12) return 0;
    return 1 + ((line - 3) / 40) * 8 + x / 32;
}
}  // namespace

HGLOBAL CellImageSheet(int height) {
    std::vector<uint32_t> palette(256, 0xFFFFFF);
    palette[0] = 0x808080;
    for (int row = 0; row < 12; ++row)
        for (int c = 0; c < 8; ++c) palette[(size_t)(1 + row * 8 + c)] = CellColour(c, row);
    palette[255] = 0xFFFFFF;
    return MakeSheet(256, height, 8, palette, [](int x, int line) -> uint32_t {
        int cell = CellIndex(x, line);
        if (!cell) return 0;
        return InsideSprite(x % 32, (line - 3) % 40) ? (uint32_t)cell : 255u;
    });
}

HGLOBAL CellMaskSheet(int height) {
    std::vector<uint32_t> palette = {0x000000, 0xFFFFFF};
    palette.resize(256, 0);
    return MakeSheet(256, height, 8, palette, [](int x, int line) -> uint32_t {
        if (!CellIndex(x, line)) return 0;
        return InsideSprite(x % 32, (line - 3) % 40) ? 1u : 0u;
    });
}

HGLOBAL PlaceSheet(int height) {
    return MakeSheet(256, height, 24, {}, [](int x, int line) { return PlaceColour(x, line); });
}

HGLOBAL WhiteSheet(int height) {
    return MakeSheet(256, height, 24, {}, [](int, int) { return 0xFFFFFFu; });
}

}  // namespace test_sheets
