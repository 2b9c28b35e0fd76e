// A blit keeps the lines it made and draws them again wherever the same frame lands next, but
// only while its source bytes and colours are what they were made from.
#include "platform/posix/gdi_internal.h"
#include "platform/posix/headless.h"
#include "platform/win32.h"
#include "tests/oracle/stretch_cases.h"
#include "tests/tools/DibSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace stretch_cases;

namespace {

// A DIB section of width x height holding the cases' destination pattern, its (0, 0) at
// (`offset`, `offset`).
struct Target {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* px = nullptr;
    int width, height, offset;
    Target(int w, int h, int o) : width(w), height(h), offset(o) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDibSection32(dc, w, h, &px);
        SelectObject(dc, bitmap);
        Fill();
    }
    ~Target() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    void Fill() {
        if (pattern.empty())
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) pattern.push_back(DestinationPattern(x - offset, y - offset));
        std::copy(pattern.begin(), pattern.end(), px);
    }
    bool operator==(const Target& o) const { return std::equal(px, px + width * height, o.px); }
    std::vector<uint32_t> pattern;
    // The cases' destination: kDestWidth x kDestHeight from (0, 0).
    std::vector<uint32_t> Destination() const {
        std::vector<uint32_t> d;
        for (int y = offset; y < offset + kDestHeight; ++y)
            for (int x = offset; x < offset + kDestWidth; ++x) d.push_back(px[y * width + x] & 0xFFFFFF);
        return d;
    }
};

struct Dib {
    std::vector<uint8_t> bytes;
    size_t header;  // the info header and the colour table
    explicit Dib(const Case& c) : bytes(MakeDib(c)), header(40 + (c.bpp == 24 ? 0 : 4u << c.bpp)) {}
};

// Case `c`, moved by (mx, my), onto `t`.
void Draw(const Target& t, const Case& c, const Dib& dib, int mx = 0, int my = 0) {
    static const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND};
    StretchDIBits(t.dc, t.offset + c.dx + mx, t.offset + c.dy + my, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh,
                  dib.bytes.data() + dib.header, reinterpret_cast<const BITMAPINFO*>(dib.bytes.data()), DIB_RGB_COLORS,
                  rops[c.rop]);
}

}  // namespace

TEST(BlitLines, AChangedSourceByteOrColourIsDrawnTheNextTime) {
    Target drawn(kDestWidth, kDestHeight, 0), fresh(kDestWidth, kDestHeight, 0);
    for (const Case& c : Cases()) {
        Dib dib(c);
        // Every byte of a small bitmap, colours included; a spread of a large one's.
        const size_t step = dib.bytes.size() > 4096 ? 61 : 1;
        for (size_t at = 40; at < dib.bytes.size(); at += step) {
            Draw(drawn, c, dib);  // the lines it keeps
            dib.bytes[at] ^= 0x5A;
            drawn.Fill();
            Draw(drawn, c, dib);
            GdiForgetBlitLines();
            fresh.Fill();
            Draw(fresh, c, dib);
            ASSERT_TRUE(fresh == drawn) << c.name << ", byte " << at << " changed";
            dib.bytes[at] ^= 0x5A;
        }
    }
}

TEST(BlitLines, KeptLinesDrawnPartlyOffTheSurfaceShowWhatAWholeBlitShows) {
    // A surface large enough for every moved case, and the cases' own, which clips them.
    constexpr int kMargin = 80;
    Target whole(kDestWidth + 2 * kMargin, kDestHeight + 2 * kMargin, kMargin);
    Target clipped(kDestWidth, kDestHeight, 0);
    const int moves[][2] = {{0, 0}, {-45, 0}, {0, -50}, {75, 0}, {0, 65}, {-30, 55}, {60, -40}};
    for (const Case& c : Cases()) {
        Dib dib(c);
        for (bool keptFirst : {true, false}) {
            for (const auto& m : moves) {
                whole.Fill();
                clipped.Fill();
                // Made on the whole surface and kept, then drawn clipped; or the other way round.
                GdiForgetBlitLines();
                if (keptFirst) Draw(whole, c, dib, m[0], m[1]);
                Draw(clipped, c, dib, m[0], m[1]);
                if (!keptFirst) Draw(whole, c, dib, m[0], m[1]);
                ASSERT_EQ(whole.Destination(), clipped.Destination()) << c.name << " moved " << m[0] << ", " << m[1];
            }
        }
    }
}

// An 8-bit sheet whose every pixel has an index of its own, drawn twice as large (its lines
// kept), then one entry of its colour table changed, any entry, any of its bytes, and the same
// frame drawn again: every pixel shows its entry's colour as the table now holds it (checked
// against the table itself, since a blit made afresh would share what the first one kept). With
// fewer colours used than the depth holds, the entries past them are black.
TEST(BlitLines, AChangedColourTableEntryOfAnEightBitSheetIsDrawnTheNextTime) {
    for (int used : {256, 200}) {
        SCOPED_TRACE(testing::Message() << used << " colours used");
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = 16;
        info.header.biHeight = 16;
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        info.header.biClrUsed = used == 256 ? 0 : used;
        for (int i = 0; i < 256; ++i)
            info.colours[i] = RGBQUAD{(BYTE)(i * 7), (BYTE)(255 - i), (BYTE)(i ^ 0x55), 0};
        uint8_t pixels[16 * 16];
        for (int i = 0; i < 256; ++i) pixels[i] = (uint8_t)i;
        HDC dc = CreateCompatibleDC(nullptr);
        uint32_t* drawn = nullptr;
        HBITMAP bitmap = CreateDibSection32(dc, 32, 32, &drawn);
        SelectObject(dc, bitmap);
        auto draw = [&] {
            StretchDIBits(dc, 0, 0, 32, 32, 0, 0, 16, 16, pixels, reinterpret_cast<const BITMAPINFO*>(&info),
                          DIB_RGB_COLORS, SRCCOPY);
        };
        // The colour of the pixel at (x, y) of the drawing, from the table as it is.
        auto expected = [&](int x, int y) {
            const int index = (15 - y / 2) * 16 + x / 2;  // the sheet's rows run from its bottom
            const RGBQUAD& c = info.colours[index];
            return index < used ? (uint32_t)c.rgbRed << 16 | (uint32_t)c.rgbGreen << 8 | c.rgbBlue : 0u;
        };
        for (int entry = 0; entry < used; ++entry) {
            for (int byte = 0; byte < 3; ++byte) {
                draw();  // the lines it keeps
                reinterpret_cast<uint8_t*>(&info.colours[entry])[byte] ^= 0x5A;
                draw();
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x)
                        ASSERT_EQ(drawn[y * 32 + x] & 0xFFFFFF, expected(x, y))
                            << "entry " << entry << ", byte " << byte << ", at " << x << "," << y;
                reinterpret_cast<uint8_t*>(&info.colours[entry])[byte] ^= 0x5A;
            }
        }
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
}
