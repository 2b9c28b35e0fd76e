// Damage tracking changes how much GDI copies and fills, never what the screen shows: the same
// recorded runs with it on and off (CHIBI_DAMAGE) give the same frame on every tick.
#include "platform/posix/headless.h"
#include "platform/win32.h"
#include "tests/tools/DibSection.h"
#include "tests/tools/RunProgram.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RecordedRun {
    const char* screen;
    int girls;
    int size;
    int background;  // 0: over a desktop picture
    int ticks;
};

std::string Scratch() {
    std::string pattern = std::string(getenv("XDG_CONFIG_HOME")) + "/damage-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

std::vector<std::string> Frames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records the run into a directory of its own with damage tracking on or off.
std::string Record(const RecordedRun& run, bool damage) {
    std::string dir = Scratch();
    const char* bin = getenv("CHIBI_BIN");
    std::vector<std::string> args = {std::string(bin ? bin : ".") + "/chibisaver-record",
                                     "--screen", run.screen,
                                     "--seed", "11",
                                     "--ticks", std::to_string(run.ticks),
                                     "--girls", std::to_string(run.girls),
                                     "--girl-size", std::to_string(run.size),
                                     "--speed", "10",
                                     "--background", std::to_string(run.background),
                                     "--frames", dir + "/frames"};
    if (run.background == 0) {
        args.push_back("--desktop");
        args.push_back(CHIBI_SOURCE_DIR "/docs/saver-linux.png");
    }
    setenv("CHIBI_DAMAGE", damage ? "1" : "0", 1);
    const int status = RunProgram(args);
    unsetenv("CHIBI_DAMAGE");
    EXPECT_EQ(0, status) << "recording with CHIBI_DAMAGE=" << damage;
    return dir + "/frames";
}

class DamageTracking : public testing::TestWithParam<RecordedRun> {};

TEST_P(DamageTracking, ShowsOnEveryTickWhatAFullRedrawShows) {
    const RecordedRun& run = GetParam();
    const std::string tracked = Record(run, true), full = Record(run, false);
    const std::vector<std::string> frames = Frames(full);
    ASSERT_EQ((size_t)run.ticks, frames.size());
    ASSERT_EQ(frames, Frames(tracked));
    for (const std::string& f : frames)
        ASSERT_TRUE(Bytes(full + "/" + f) == Bytes(tracked + "/" + f)) << f << " differs";
}

// Small and large sprites, over a desktop and over black, on screens they crowd or leave empty:
// sprites walking off every edge, overlapping, and covering the whole screen at size 10.
INSTANTIATE_TEST_SUITE_P(Runs, DamageTracking,
                         testing::Values(RecordedRun{"640x480", 50, 1, 0, 300}, RecordedRun{"640x480", 50, 1, 1, 300},
                                         RecordedRun{"333x211", 50, 4, 0, 300}, RecordedRun{"800x600", 50, 10, 1, 200},
                                         RecordedRun{"800x600", 50, 10, 0, 200}, RecordedRun{"500x400", 1, 2, 0, 300}),
                         [](const testing::TestParamInfo<RecordedRun>& info) {
                             std::string screen = info.param.screen;
                             std::replace(screen.begin(), screen.end(), 'x', '_');
                             return screen + "_girls" + std::to_string(info.param.girls) + "_size" +
                                    std::to_string(info.param.size) +
                                    (info.param.background ? "_black" : "_desktop");
                         });

// A memory context holding a bitmap of its own, and the pixels a DIB section gives it.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* bits = nullptr;  // a DIB section's pixels, top row first; null for a plain bitmap

    Canvas(int width, int height, bool dibSection) {
        dc = CreateCompatibleDC(nullptr);
        if (dibSection) {
            bitmap = CreateDibSection32(dc, width, height, &bits);
        } else {
            bitmap = CreateCompatibleBitmap(GetDC(nullptr), width, height);
        }
        SelectObject(dc, bitmap);
    }
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

// Each way of changing a source after a copy from it: the next copy brings the change along.
struct SourceWrite {
    const char* name;
    void (*write)(Canvas& source);
};

const SourceWrite kSourceWrites[] = {
    {"SetPixel", [](Canvas& s) { SetPixel(s.dc, 5, 6, RGB(1, 2, 3)); }},
    {"FillRect", [](Canvas& s) {
         RECT r = {4, 5, 7, 8};
         HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
         FillRect(s.dc, &r, b);
         DeleteObject(b);
     }},
    {"PatBlt", [](Canvas& s) { PatBlt(s.dc, 5, 6, 1, 1, WHITENESS); }},
    {"BitBltOr", [](Canvas& s) {
         Canvas other(4, 4, false);
         PatBlt(other.dc, 0, 0, 4, 4, WHITENESS);
         BitBlt(s.dc, 5, 6, 1, 1, other.dc, 0, 0, SRCPAINT);
     }},
    {"StretchDIBits", [](Canvas& s) {
         BITMAPINFO info{};
         info.bmiHeader.biSize = sizeof info.bmiHeader;
         info.bmiHeader.biWidth = 1;
         info.bmiHeader.biHeight = 1;
         info.bmiHeader.biPlanes = 1;
         info.bmiHeader.biBitCount = 32;
         const uint32_t pixel = 0x010203;
         StretchDIBits(s.dc, 5, 6, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY);
     }},
    {"OwnPointer", [](Canvas& s) {
         if (s.bits) s.bits[6 * 16 + 5] = 0x010203;
     }},
};

}  // namespace

TEST(DamageTracking, ACopyBringsAlongEveryWriteToItsSourceSinceTheLastOne) {
    headless::Install(64, 48);
    for (bool dibSource : {false, true}) {
        for (const SourceWrite& w : kSourceWrites) {
            if (!dibSource && std::string(w.name) == "OwnPointer") continue;
            SCOPED_TRACE(std::string(w.name) + (dibSource ? " on a DIB section" : ""));
            Canvas source(16, 12, dibSource), copy(16, 12, false);
            PatBlt(source.dc, 0, 0, 16, 12, BLACKNESS);
            BitBlt(copy.dc, 0, 0, 16, 12, source.dc, 0, 0, SRCCOPY);
            EXPECT_EQ(RGB(0, 0, 0), GetPixel(copy.dc, 5, 6));
            w.write(source);
            const COLORREF written = GetPixel(source.dc, 5, 6);
            EXPECT_NE(RGB(0, 0, 0), written);
            BitBlt(copy.dc, 0, 0, 16, 12, source.dc, 0, 0, SRCCOPY);
            EXPECT_EQ(written, GetPixel(copy.dc, 5, 6));
        }
    }
}

TEST(DamageTracking, ACopyOrFillRestoresWhatWasWrittenOverItAndNothingElse) {
    headless::Install(64, 48);
    for (bool dibDestination : {false, true}) {
        SCOPED_TRACE(dibDestination ? "onto a DIB section" : "onto a bitmap");
        Canvas source(16, 12, false), copy(16, 12, dibDestination);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) SetPixel(source.dc, x, y, RGB(x * 9, y * 13, 7));
        BitBlt(copy.dc, 0, 0, 16, 12, source.dc, 0, 0, SRCCOPY);
        // Drawn over, and then, on the DIB section, written through its own pointer.
        PatBlt(copy.dc, 2, 3, 4, 4, WHITENESS);
        if (copy.bits) copy.bits[11 * 16 + 15] = 0xABCDEF;
        // A copy of part of the source at another place, then the whole again.
        BitBlt(copy.dc, 8, 0, 8, 6, source.dc, 0, 6, SRCCOPY);
        EXPECT_EQ(GetPixel(source.dc, 1, 7), GetPixel(copy.dc, 9, 1));
        BitBlt(copy.dc, 0, 0, 16, 12, source.dc, 0, 0, SRCCOPY);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_EQ(GetPixel(source.dc, x, y), GetPixel(copy.dc, x, y)) << x << "," << y;

        // Fills: the same colour again after a write, then a different colour over part of it.
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all = {0, 0, 16, 12}, part = {0, 0, 8, 12};
        FillRect(copy.dc, &all, red);
        SetPixel(copy.dc, 3, 3, RGB(0, 0, 255));
        if (copy.bits) copy.bits[0] = 0x123456;
        FillRect(copy.dc, &all, red);
        EXPECT_EQ(RGB(255, 0, 0), GetPixel(copy.dc, 3, 3));
        EXPECT_EQ(RGB(255, 0, 0), GetPixel(copy.dc, 0, 0));
        PatBlt(copy.dc, 0, 0, 8, 12, BLACKNESS);
        FillRect(copy.dc, &part, red);
        EXPECT_EQ(RGB(255, 0, 0), GetPixel(copy.dc, 7, 11));
        DeleteObject(red);
    }
}

// A copy between bitmaps is held back for the sprites' passes that follow, and a mask pass onto
// a bitmap for the image pass that usually follows it over the same pixels; whatever comes next
// sees the same pixels as on a DIB section, where nothing is held.
TEST(DamageTracking, AHeldMaskPassShowsToWhateverComesNext) {
    headless::Install(64, 48);
    struct Sheet {
        BITMAPINFO info{};
        uint32_t pixels[4];
        Sheet(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : pixels{a, b, c, d} {
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = 2;
            info.bmiHeader.biHeight = 2;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
        }
    };
    const Sheet mask(0xFFFFFF, 0, 0, 0xFFFFFF), image(0x102030, 0xFFFFFF, 0xFFFFFF, 0x405060);
    auto draw = [](HDC dc, int x, const Sheet& sheet, DWORD rop) {
        StretchDIBits(dc, x, 2, 4, 4, 0, 0, 2, 2, sheet.pixels, &sheet.info, DIB_RGB_COLORS, rop);
    };
    // The desktop the canvases are restored from: a copy of it is held until something needs it.
    Canvas desktop(16, 12, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) SetPixel(desktop.dc, x, y, RGB(200 - x * 5, y * 7, 90));
    static HDC desktopDc;
    desktopDc = desktop.dc;
    struct Next {
        const char* name;
        void (*then)(HDC dc, const Sheet& image, void (*draw)(HDC, int, const Sheet&, DWORD));
    };
    const Next nexts[] = {
        {"nothing", [](HDC, const Sheet&, void (*)(HDC, int, const Sheet&, DWORD)) {}},
        {"the image pass",
         [](HDC dc, const Sheet& i, void (*d)(HDC, int, const Sheet&, DWORD)) { d(dc, 3, i, SRCAND); }},
        {"a palette, then the image pass",
         [](HDC dc, const Sheet& i, void (*d)(HDC, int, const Sheet&, DWORD)) {
             SelectPalette(dc, (HPALETTE)GetStockObject(DEFAULT_PALETTE), FALSE);
             RealizePalette(dc);
             d(dc, 3, i, SRCAND);
         }},
        {"an image pass elsewhere",
         [](HDC dc, const Sheet& i, void (*d)(HDC, int, const Sheet&, DWORD)) { d(dc, 8, i, SRCAND); }},
        {"a second mask pass",
         [](HDC dc, const Sheet& i, void (*d)(HDC, int, const Sheet&, DWORD)) { d(dc, 5, i, SRCPAINT); }},
        {"a fill over it",
         [](HDC dc, const Sheet&, void (*)(HDC, int, const Sheet&, DWORD)) { PatBlt(dc, 4, 3, 2, 2, BLACKNESS); }},
        {"a write to the desktop the restore came from",
         [](HDC, const Sheet&, void (*)(HDC, int, const Sheet&, DWORD)) { PatBlt(desktopDc, 0, 0, 16, 12, WHITENESS); }},
        {"the image pass, then a write to the desktop",
         [](HDC dc, const Sheet& i, void (*d)(HDC, int, const Sheet&, DWORD)) {
             d(dc, 3, i, SRCAND);
             SetPixel(desktopDc, 12, 10, RGB(1, 2, 3));
         }},
    };
    // Restores under all of the sprite (at 3, 2, 4 x 4), its left columns, its middle rows, its
    // middle: each part of the sprite shows the restore under it, if any.
    const RECT restores[] = {{1, 1, 15, 11}, {1, 1, 5, 11}, {1, 3, 15, 5}, {4, 3, 6, 5}};
    for (const RECT& r : restores) {
        for (const Next& next : nexts) {
            SCOPED_TRACE(next.name);
            SCOPED_TRACE(testing::Message() << "restore " << r.left << "," << r.top << " to " << r.right << ","
                                            << r.bottom);
            Canvas held(16, 12, false), plain(16, 12, true);
            for (Canvas* c : {&held, &plain}) {
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 16; ++x) SetPixel(c->dc, x, y, RGB(x * 9, y * 13, 7));
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 16; ++x) SetPixel(desktop.dc, x, y, RGB(200 - x * 5, y * 7, 90));
                // A restore of part of the canvas from the desktop, then the sprite's mask pass.
                BitBlt(c->dc, r.left, r.top, r.right - r.left, r.bottom - r.top, desktop.dc, r.left, r.top, SRCCOPY);
                draw(c->dc, 3, mask, SRCPAINT);
                next.then(c->dc, image, draw);
            }
            // A copy of the bitmap, read after it, and the bitmap itself.
            Canvas copy(16, 12, false);
            BitBlt(copy.dc, 0, 0, 16, 12, held.dc, 0, 0, SRCCOPY);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    ASSERT_EQ(GetPixel(plain.dc, x, y), GetPixel(copy.dc, x, y)) << x << "," << y;
                    ASSERT_EQ(GetPixel(plain.dc, x, y), GetPixel(held.dc, x, y)) << x << "," << y;
                }
        }
    }
}

// Copies to one place from a source seen through another offset each time, moved along one axis
// only, then the other, then back: each copy shows the source through its own offset. (The
// place is the whole of the copy, so that what the copy is known to equal covers all of it.)
TEST(DamageTracking, CopiesToTheSamePlaceFollowTheSourceOffsetInEitherAxis) {
    headless::Install(64, 48);
    Canvas source(24, 20, false), copy(16, 12, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) SetPixel(source.dc, x, y, RGB(x * 10, y * 12, (x + y) * 3));
    const POINT offsets[] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}, {0, 5}, {6, 5}, {6, 0}};
    for (const POINT& o : offsets) {
        SCOPED_TRACE(testing::Message() << "source from " << o.x << "," << o.y);
        BitBlt(copy.dc, 0, 0, 16, 12, source.dc, o.x, o.y, SRCCOPY);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(GetPixel(source.dc, o.x + x, o.y + y), GetPixel(copy.dc, x, y)) << x << "," << y;
    }
}

// Between two copies the source is written more times than it keeps a history of: the second
// copy cannot list what changed and must bring the source along whole, the first write too.
TEST(DamageTracking, ACopyAfterMoreWritesToItsSourceThanItsHistoryHoldsBringsThemAll) {
    headless::Install(64, 48);
    Canvas source(128, 64, false), copy(128, 64, false);
    PatBlt(source.dc, 0, 0, 128, 64, BLACKNESS);
    BitBlt(copy.dc, 0, 0, 128, 64, source.dc, 0, 0, SRCCOPY);
    // Far more single-pixel writes than any history worth keeping, each one somewhere else.
    const int writes = 128 * 64;
    for (int i = 0; i < writes; ++i) SetPixel(source.dc, i % 128, i / 128, RGB(1 + i % 200, 2, 3));
    BitBlt(copy.dc, 0, 0, 128, 64, source.dc, 0, 0, SRCCOPY);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(GetPixel(source.dc, x, y), GetPixel(copy.dc, x, y)) << x << "," << y;
}
