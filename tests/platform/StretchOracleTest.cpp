// StretchDIBits against the platform: the shared cases, drawn by the real platform under Wine
// (tests/oracle/stretch_oracle.cpp), gave these results; ours must give the same pixels.
#include "platform/posix/headless.h"
#include "platform/win32.h"
#include "tests/oracle/stretch_cases.h"
#include "tests/tools/DibSection.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

using namespace stretch_cases;

namespace {

struct Expected {
    int result;
    uint32_t hash;
};

const std::map<std::string, Expected>& PlatformResults() {
    static const std::map<std::string, Expected> results = {
#include "stretch_expected.inc"
    };
    return results;
}

struct Drawn {
    int result;
    std::vector<uint32_t> pixels;
};

Drawn DrawCase(const Case& c) {
    HDC dc = CreateCompatibleDC(nullptr);
    uint32_t* px = nullptr;
    HBITMAP bmp = CreateDibSection32(dc, kDestWidth, kDestHeight, &px);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < kDestHeight; ++y)
        for (int x = 0; x < kDestWidth; ++x) px[y * kDestWidth + x] = DestinationPattern(x, y);
    std::vector<uint8_t> dib = MakeDib(c);
    int colours = c.bpp == 24 ? 0 : 1 << c.bpp;
    const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND};
    Drawn d;
    d.result = StretchDIBits(dc, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, dib.data() + 40 + colours * 4,
                             reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, rops[c.rop]);
    d.pixels.assign(px, px + kDestWidth * kDestHeight);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return d;
}

// Wine clips a mirrored source against the wrong end of the destination: the columns it keeps
// are drawn where the discarded ones belong. We keep every drawn pixel where the unclipped blit
// puts it and leave the ones whose source is outside the bitmap alone (checked below).
bool WineDiffers(const std::string& name) {
    return name == "mirror source right outside" || name == "mirror source left outside";
}

const Case& Named(const char* name) {
    for (const Case& c : Cases())
        if (c.name == std::string(name)) return c;
    abort();
}

// The 24-bit test bitmaps hold each pixel's own column and row (counted from the top).
uint32_t SourcePixel(int column, int rowFromTop) { return 0x800000u | (uint32_t)rowFromTop << 8 | (uint32_t)column; }

}  // namespace

TEST(StretchDIBits, MirroredSourcePartlyOutsideLeavesThoseColumnsAlone) {
    // Source x 3 with width -10 reads 3, 2, ..., -6, three destination pixels each: 3 to 0 land
    // on x 5 to 16, the rest has no source.
    Drawn left = DrawCase(Named("mirror source left outside"));
    auto at = [](const Drawn& d, int x, int y) { return d.pixels[(size_t)(y * kDestWidth + x)] & 0xFFFFFF; };
    EXPECT_EQ(SourcePixel(3, 0), at(left, 5, 5));
    EXPECT_EQ(SourcePixel(3, 0), at(left, 7, 5));
    EXPECT_EQ(SourcePixel(2, 0), at(left, 8, 5));
    EXPECT_EQ(SourcePixel(0, 0), at(left, 16, 5));
    EXPECT_EQ(DestinationPattern(17, 5), at(left, 17, 5));
    EXPECT_EQ(DestinationPattern(34, 5), at(left, 34, 5));
    // Source x 25 with width -10 reads 25, ..., 16: 25 to 20 are outside the 20-pixel bitmap, so
    // x 5 to 22 stay, and 19 to 16 land on x 23 to 34.
    Drawn right = DrawCase(Named("mirror source right outside"));
    EXPECT_EQ(DestinationPattern(5, 5), at(right, 5, 5));
    EXPECT_EQ(DestinationPattern(22, 5), at(right, 22, 5));
    EXPECT_EQ(SourcePixel(19, 0), at(right, 23, 5));
    EXPECT_EQ(SourcePixel(16, 14), at(right, 34, 34));
    EXPECT_EQ(DestinationPattern(35, 5), at(right, 35, 5));
}

TEST(StretchDIBits, MatchesThePlatformOnEveryCase) {
    // CHIBI_STRETCH_DUMP=N prints case N's pixels the way the oracle's "dump N" does.
    const char* dump = getenv("CHIBI_STRETCH_DUMP");
    const auto& cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Drawn d = DrawCase(c);
        if (dump && atoi(dump) == (int)i) {
            for (int y = 0; y < kDestHeight; ++y) {
                for (int x = 0; x < kDestWidth; ++x) {
                    uint32_t v = d.pixels[(size_t)(y * kDestWidth + x)] & 0xFFFFFF;
                    printf("%06x ", v == DestinationPattern(x, y) ? 0xFFFFFFu : v);
                }
                printf("\n");
            }
        }
        if (WineDiffers(c.name)) continue;
        auto it = PlatformResults().find(c.name);
        ASSERT_NE(it, PlatformResults().end()) << c.name;
        uint32_t hash = Hash(d.pixels.data(), (int)d.pixels.size());
        EXPECT_EQ(it->second.hash, hash) << "case " << i << " \"" << c.name << "\" pixels differ";
        EXPECT_EQ(it->second.result, d.result) << "case " << i << " \"" << c.name << "\"";
    }
}

TEST(StretchDIBits, DrawsOntoTheScreenThroughItsContext) {
    headless::Install(64, 48);
    // A 2 x 1 24-bit bitmap: blue-ish, then red-ish; stored as one padded row.
    struct {
        BITMAPINFOHEADER header;
        uint8_t pixels[8];
    } dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 2;
    dib.header.biHeight = 1;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    const uint8_t row[8] = {0xC0, 0x20, 0x10, 0x05, 0x06, 0xF0, 0, 0};
    memcpy(dib.pixels, row, sizeof row);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(1, StretchDIBits(screen, 56, 40, 8, 12, 0, 0, 2, 1, dib.pixels,
                               reinterpret_cast<const BITMAPINFO*>(&dib.header), DIB_RGB_COLORS, SRCCOPY));
    ReleaseDC(nullptr, screen);
    SurfaceView s = headless::Screen();
    // Each source pixel covers 4 x 12; the bottom 4 lines fall off the 48-line screen.
    EXPECT_EQ(0x1020C0u, s.Get(56, 40) & 0xFFFFFF);
    EXPECT_EQ(0x1020C0u, s.Get(59, 47) & 0xFFFFFF);
    EXPECT_EQ(0xF00605u, s.Get(60, 40) & 0xFFFFFF);
    EXPECT_EQ(0xF00605u, s.Get(63, 47) & 0xFFFFFF);
    EXPECT_EQ(0u, s.Get(55, 40) & 0xFFFFFF);
    EXPECT_EQ(0u, s.Get(56, 39) & 0xFFFFFF);
}

TEST(StretchDIBits, ExtremeRectanglesStayInsideBothBitmaps) {
    // Huge or extreme extents and positions: only the clipped part is visited, and nothing is
    // read outside the source or written outside the destination (the sanitizers watch).
    const Case& base = Named("identity");
    std::vector<uint8_t> dib = MakeDib(base);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 16;
    bi.bmiHeader.biHeight = 16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    const int big = INT32_MAX, small = INT32_MIN;
    const int rects[][8] = {
        {0, 0, big, big, 0, 0, 20, 15},        {small, small, big, big, 0, 0, 20, 15},
        {0, 0, 16, 16, big - 5, big - 5, 20, 15}, {0, 0, 16, 16, small, small, big, big},
        {0, 0, 16, 16, 19, 14, small + 1, small + 1}, {big, big, small + 1, small + 1, 0, 0, 20, 15},
        {0, 0, 16, 16, 0, 0, big, big},        {0, 0, small, 16, 0, 0, 20, 15},
        // One source pixel drawn tall and narrow, or wide and flat: small lines, huge extents.
        {0, 0, 4, big, 0, 14, 1, 1},           {0, 0, big, 4, 0, 14, 1, 1},
    };
    for (auto& r : rects)
        StretchDIBits(dc, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], dib.data() + 40,
                      reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCPAINT);
    // A whole-screen enlargement of one source pixel still lands.
    StretchDIBits(dc, 0, 0, big, big, 0, 14, 1, 1, dib.data() + 40, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                  DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(SourcePixel(0, 0), static_cast<uint32_t*>(bits)[0] & 0xFFFFFF);
    DeleteDC(dc);
    DeleteObject(bmp);
}
