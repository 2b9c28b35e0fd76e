/*
 * Builds the shipped artwork in memory: two 8-bit bitmaps of the sheet, an icon in several forms,
 * a cursor and the tune. Both bitmaps come from the same drawing code, one storing ink numbers as
 * palette indices and the other only whether a pixel is painted. Icons start from one of two
 * canvases, 32 or 16 pixels square, which either get a compact palette for the icon file or are
 * enlarged by whole pixels for PNG.
 */
#include "Assets.h"

#include "Character.h"
#include "Sheet.h"
#include "Tune.h"

#include <algorithm>
#include <map>

namespace artgen {

// Multiples of 16, as IconPng needs: it enlarges a 16 or 32 pixel canvas by a whole number.
const int kIconPngSizes[6] = {16, 32, 48, 64, 128, 256};

namespace {

// The image sheet's colour table: white first (where she is not), then her inks.
std::vector<Rgb> ImageTable() {
    std::vector<Rgb> t;
    // SheetPixels stores the ink's number as the pixel, so entry n must be ink n, without gaps or
    // reordering.
    for (int i = 0; i < InkCount; ++i) t.push_back(InkColour(static_cast<Ink>(i)));
    return t;
}

std::vector<std::uint8_t> SheetPixels(bool mask) {
    Canvas sheet = BuildSheet();
    std::vector<std::uint8_t> px(static_cast<size_t>(kSheetWidth * kSheetHeight));
    for (int y = 0; y < kSheetHeight; ++y)
        for (int x = 0; x < kSheetWidth; ++x) {
            Ink i = sheet.at(x, y);
            // The mask's 0 and 1 index the black and white table in MaskSheetBmp.
            px[static_cast<size_t>(y * kSheetWidth + x)] = mask ? (i == Clear ? 0 : 1) : static_cast<std::uint8_t>(i);
        }
    return px;
}

Canvas IconCanvas() {
    Canvas c(32, 32);
    DrawBust(c, 16.0f, 12.5f, Eyes::Open, Mouth::Smile);
    return c;
}

// At 16 pixels a drawn head turns to mush: this one is placed pixel by pixel.
Canvas SmallIconCanvas() {
    static const char* const kFace[16] = {
        "....KKKKKKKK....",
        "..KKHHHHllHHKK..",
        ".KHHHHHlYlHHHHK.",
        "KRKHHHHHlHHHHKRK",
        "KRRKHHHHHHHHKRRK",
        "KKHHHHHHHHHHHHKK",
        "KHHHsHHssHHsHHHK",
        "KHHSSSSSSSSSSHHK",
        "KHSKKSSSSSSKKSHK",
        "KHSWDSSSSSSWDSHK",
        "KHSEESSSSSSEESHK",
        "KHHBSSSKKSSSBHHK",
        ".KHKSSSSSSSSKHK.",
        ".KHHKKKKKKKKHHK.",
        "..KKKCCRRCCKKK..",
        "....KCCCCCCK....",
    };
    Canvas c(16, 16);
    c.stamp(0, 0, kFace, 16);
    return c;
}

// Sixteen colours: the nearest of her inks that the small table keeps.
Ink Reduce16(Ink i) {
    // Seven of the twenty visible inks fold into others. At most fourteen come out, and with the
    // black entry 0 that makes fifteen colours, within the sixteen a 4-bit pixel can index.
    switch (i) {
        case SkinShade: return Skin;
        case EyeLight: return Eye;
        case Collar: return Shine;
        case DressShade: return Dress;
        case Sock: return Shine;
        case Drop: return EyeLight;
        case Shoe: return Line;
        default: return i;
    }
}

// Numbers the inks in the order they first appear, row by row from the top. In the small face Line
// becomes 1, Hair 2 and HairLight 3; entry 0 stays black and is what clear pixels hold.
IconImage MakeIcon(const Canvas& c, int bits) {
    IconImage im{c.width(), bits, {}, {{0, 0, 0}}, {}};
    std::map<int, std::uint8_t> index;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            Ink i = c.at(x, y);
            im.transparent.push_back(i == Clear);
            if (i == Clear) {
                im.pixels.push_back(0);
                continue;
            }
            // Reduced before the lookup, so that two inks folded together share one entry.
            if (bits == 4) i = Reduce16(i);
            auto it = index.find(i);
            if (it == index.end()) {
                it = index.emplace(i, static_cast<std::uint8_t>(im.table.size())).first;
                im.table.push_back(InkColour(i));
            }
            im.pixels.push_back(it->second);
        }
    return im;
}

}  // namespace

Bytes ImageSheetBmp() { return EncodeBmp8(kSheetWidth, kSheetHeight, SheetPixels(false), ImageTable()); }

Bytes MaskSheetBmp() {
    return EncodeBmp8(kSheetWidth, kSheetHeight, SheetPixels(true), {{0, 0, 0}, {255, 255, 255}});
}

std::vector<Rgba> SheetPreviewPixels(int scale) {
    Canvas sheet = BuildSheet();
    const int w = kSheetWidth * scale, h = kSheetHeight * scale;
    std::vector<Rgba> px(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Ink i = sheet.at(x / scale, y / scale);
            Rgba& p = px[static_cast<size_t>(y * w + x)];
            if (i != Clear) {
                const Rgb& c = InkColour(i);
                p = {c.r, c.g, c.b, 255};
            } else {
                // A quiet checkerboard per frame cell shows where the frames lie.
                int sx = x / scale, sy = y / scale;
                bool band = sy >= kRowTop && ((sy - kRowTop) / kRowHeight) % 2 == 0;
                int row = (sy - kRowTop) / kRowHeight;
                int fw = sy >= kRowTop && row == 6 ? 40 : 32;
                bool cell = (sx / fw) % 2 == 0;
                // Sheet pixels 0 to 31 of row 0 are light (236), 32 to 63 darker (214), and row 1
                // swaps them; row 6 has cells 40 wide.
                std::uint8_t v = band == cell ? 236 : 214;
                p = {v, v, static_cast<std::uint8_t>(v + 10 > 255 ? 255 : v + 10), 255};
            }
        }
    return px;
}

Bytes SheetPreviewPng(int scale) {
    return EncodePng(kSheetWidth * scale, kSheetHeight * scale, SheetPreviewPixels(scale));
}

Bytes TuneWav() { return EncodeWav(SynthesizeTune(kTuneRate), kTuneRate); }

std::vector<IconImage> IconImages() {
    Canvas big = IconCanvas(), small = SmallIconCanvas();
    return {MakeIcon(big, 4), MakeIcon(big, 8), MakeIcon(small, 4)};
}

Bytes IconIco() { return EncodeIco(IconImages()); }

Bytes IconPng(int size) {
    const Canvas src = size % 32 == 0 ? IconCanvas() : SmallIconCanvas();
    // 48 is no multiple of 32, so it takes the small face at three times its size; 64 takes the
    // big one at twice. The size must be at least 16, or the scale is 0 and the loop divides by
    // it.
    const int scale = size / src.width();
    std::vector<Rgba> px(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Ink i = src.at(x / scale, y / scale);
            const Rgb& c = InkColour(i);
            px[static_cast<size_t>(y * size + x)] = {c.r, c.g, c.b, static_cast<std::uint8_t>(i == Clear ? 0 : 255)};
        }
    return EncodePng(size, size, px);
}

Bytes CursorCur() { return EncodeBlankCursor(0, 0); }

}  // namespace artgen
