// Measuring bitmaps, palettes from colour tables, pixel addresses and moving a bitmap onto a
// palette.
#include "support/TgdFixtures.h"
#include "image/Palette.h"

#include <gtest/gtest.h>

using fixture::Bytes;
using fixture::Dib;

namespace {

// Everything not set here is zero, so the header describes an uncompressed bitmap with no stored
// image size. No colour table or pixels follow it in memory, so it suits calls that need only the
// header's fields.
BITMAPINFOHEADER Header(uint16_t bits, uint32_t clrUsed, int32_t width = 4, int32_t height = 2) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = clrUsed;
    return h;
}

// A movable block holding a copy of the bytes, freed with the test.
struct BlockOf {
    explicit BlockOf(const Bytes& bytes) : block(GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
        memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    ~BlockOf() { GlobalFree(block); }
    operator HGLOBAL() const { return block; }
    HGLOBAL block;
};

// The length comes from GlobalSize, so comparing the result with the source bytes checks the size
// of the block as well as its contents.
Bytes BytesOf(HGLOBAL block) {
    const uint8_t* at = (const uint8_t*)GlobalLock(block);
    Bytes b(at, at + GlobalSize(block));
    GlobalUnlock(block);
    return b;
}

HPALETTE PaletteOf(const std::vector<PALETTEENTRY>& entries) {
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is used, and
    // an empty list still gives a valid structure with a count of zero.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = (LOGPALETTE*)storage.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)entries.size();
    std::copy(entries.begin(), entries.end(), lp->palPalEntry);
    return CreatePalette(lp);
}

// A palette of 256 grey levels and colours that none of the test images hold exactly.
std::vector<PALETTEENTRY> Target(int n = 256) {
    std::vector<PALETTEENTRY> e;
    // Red counts down from 255, which keeps all entries distinct. Green and blue wrap within a
    // byte: i = 60 gives red 195, green 300 - 256 = 44 and blue 181.
    for (int i = 0; i < n; ++i) e.push_back({(BYTE)(255 - i), (BYTE)(i * 5), (BYTE)(i * 3 + 1), 0});
    return e;
}

// An 8-bit TGD image with a full table, as the reader leaves it.
Bytes Sheet(int width = 5, int height = 3) {
    // Five 8-bit pixels are padded to a row of 8 bytes, so the default sheet has 24 pixel bytes, 9
    // of them padding. They start at 14 + 40 + 1024 = 1078.
    Dib d{40, width, height, 8};
    d.clrUsed = 256;
    return fixture::Image(d);
}

}  // namespace

TEST(ColourCount, DefaultsByDepthAndTheUsedCountWhenGiven) {
    // A given count wins over the depth, even 100 colours at 1 bit. The result is a WORD, so
    // 0x10005 keeps only its low half, 5, and the table takes 5 * 4 = 20 bytes.
    struct Case {
        uint16_t bits;
        uint32_t used;
        WORD count, tableSize;
    } cases[] = {{1, 0, 2, 8},       {4, 0, 16, 64},    {8, 0, 256, 1024}, {16, 0, 0, 0},      {24, 0, 0, 0},
                 {32, 0, 0, 0},      {1, 100, 100, 400}, {8, 100, 100, 400}, {24, 100, 100, 400}, {8, 0x10005, 5, 20}};
    for (const Case& c : cases) {
        BITMAPINFOHEADER h = Header(c.bits, c.used);
        EXPECT_EQ(ColourCount(&h), c.count) << c.bits << " " << c.used;
        EXPECT_EQ(ColourTableSize(&h), c.tableSize) << c.bits << " " << c.used;
    }
}

TEST(ColourCount, ReadsAHeaderThatIsNotAligned) {
    Bytes sheet = Sheet();
    // Offset 46 is biClrUsed, 14 + 32. With it zero, the 256 has to come from the bit depth, read
    // from a header that starts at offset 14, which is not a multiple of four.
    fixture::Put32(sheet, 46, 0);
    EXPECT_EQ(ColourCount((const BITMAPINFOHEADER*)(sheet.data() + 14)), 256);
}

TEST(PaletteFromDib, TakesTheColourTableInOrder) {
    Bytes image = fixture::Image(Dib{40, 4, 2, 8});
    HPALETTE p = PaletteFromDib((const BITMAPINFOHEADER*)(image.data() + 14));
    ASSERT_NE(p, nullptr);
    DWORD count = 0;
    // For a palette GetObject stores a 16-bit entry count and returns 2, the bytes written. The
    // upper half of count stays zero from its initialisation.
    ASSERT_EQ(GetObjectA(p, 4, &count), 2);
    ASSERT_EQ(count, 256u);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(p, 0, 256, e), 256u);
    for (int i = 0; i < 256; ++i) {
        // The table stores blue first and a PALETTEENTRY red first, so a missing swap shows here.
        // The values wrap: entry 100 has red 300 - 256 = 44.
        EXPECT_EQ(e[i].peRed, (BYTE)(3 * i));
        EXPECT_EQ(e[i].peGreen, (BYTE)(2 * i));
        EXPECT_EQ(e[i].peBlue, (BYTE)i);
        EXPECT_EQ(e[i].peFlags, 0);
    }
    DeleteObject(p);
}

TEST(PaletteFromDib, NoColourTableGivesAnEmptyHandle) {
    BITMAPINFOHEADER h = Header(24, 0);
    EXPECT_EQ(PaletteFromDib(&h), nullptr);
}

TEST(PixelAddress, EightBitSheetRowsAreStoredBottomUp) {
    Bytes sheet = Sheet(256, 483);
    BITMAPINFOHEADER* h = (BITMAPINFOHEADER*)(sheet.data() + 14);
    BYTE* pixels = sheet.data() + 14 + 40 + 1024;
    // The top row is stored last, so y = 0 lies 483 - 1 - 0 = 482 rows in, and y = 480 lies 2 rows
    // in.
    EXPECT_EQ(PixelAddress(0, 0, h), pixels + 482 * 256);
    EXPECT_EQ(PixelAddress(255, 482, h), pixels + 255);
    EXPECT_EQ(PixelAddress(7, 480, h), pixels + 2 * 256 + 7);
    for (auto [x, y] : {std::pair{256, 0}, {0, 483}, {-1, 0}, {0, -1}}) EXPECT_EQ(PixelAddress(x, y, h), nullptr) << x << "," << y;
}

TEST(PixelAddress, RowSizeRoundsUpToFourBytes) {
    // Three 24-bit pixels take 9 bytes, rounded up to 12. Pixel 2 starts 6 bytes into its row, and
    // y = 0 is the second stored row, hence 12 + 6. At 16 bits, 6 bytes round up to 8.
    BITMAPINFOHEADER h24 = Header(24, 0, 3, 2);
    BYTE* base = (BYTE*)&h24 + 40;
    EXPECT_EQ(PixelAddress(2, 0, &h24), base + 12 + 6);
    EXPECT_EQ(PixelAddress(2, 1, &h24), base + 6);
    BITMAPINFOHEADER h16 = Header(16, 0, 3, 2);
    EXPECT_EQ(PixelAddress(1, 1, &h16), (BYTE*)&h16 + 40 + 2);
    EXPECT_EQ(PixelAddress(1, 0, &h16), (BYTE*)&h16 + 40 + 8 + 2);
    BITMAPINFOHEADER h32 = Header(32, 0, 3, 2);
    // The point (0, 0) is inside the image, so it is the 32-bit depth that gives null here.
    EXPECT_EQ(PixelAddress(0, 0, &h32), nullptr);
}

TEST(RemapToPalette, EightBitSheetTakesThePaletteAndItsNearestIndices) {
    Bytes before = Sheet();
    BlockOf block(before);
    HPALETTE target = PaletteOf(Target());
    EXPECT_EQ(RemapToPalette(CPalette::FromHandle(target), block), 1);
    Bytes after = BytesOf(block);
    EXPECT_EQ(fixture::Get32(after, 46), 256u);
    std::vector<PALETTEENTRY> t = Target();
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = &after[54 + 4 * i];
        EXPECT_EQ(q[0], t[i].peBlue);
        EXPECT_EQ(q[1], t[i].peGreen);
        EXPECT_EQ(q[2], t[i].peRed);
        EXPECT_EQ(q[3], 0);
    }
    // Every pixel byte, row padding included, is the nearest entry to its old colour.
    for (size_t i = 54 + 1024; i < after.size(); ++i) {
        // The old index is looked up in the old table, since the block's own table has been
        // replaced by now: index 10 is the quad at 54 + 40 = 94.
        const uint8_t* old = &before[54 + 4 * before[i]];
        EXPECT_EQ(after[i], GetNearestPaletteIndex(target, RGB(old[2], old[1], old[0]))) << i;
    }
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 46), Bytes(before.begin(), before.begin() + 46));
}

TEST(RemapToPalette, OntoItsOwnColoursChangesNoPixelsColour) {
    // A table of distinct colours, and a palette holding the same colours in the same order.
    Bytes sheet = Sheet();
    std::vector<PALETTEENTRY> own;
    for (int i = 0; i < 256; ++i) {
        // Blue equals the index, so no two entries match and each colour's nearest entry is its
        // own index.
        sheet[54 + 4 * i] = (BYTE)i;
        sheet[54 + 4 * i + 1] = (BYTE)(255 - i);
        sheet[54 + 4 * i + 2] = (BYTE)(i / 2);
        own.push_back({(BYTE)(i / 2), (BYTE)(255 - i), (BYTE)i, 0});
    }
    BlockOf block(sheet);
    EXPECT_EQ(RemapToPalette(CPalette::FromHandle(PaletteOf(own)), block), 1);
    EXPECT_EQ(BytesOf(block), sheet);
}

TEST(RemapToPalette, RefusesAndChangesNothingOutsideItsLimits) {
    Dib fourBit{40, 5, 3, 4};
    Dib twentyFour{40, 5, 3, 24};
    Dib sixteen{40, 5, 3, 16};
    Dib fewColours{40, 5, 3, 8};
    fewColours.clrUsed = 16;
    Bytes shortSheet = Sheet();
    // The byte removed is padding of the last stored row and holds no pixel, yet the image must
    // still be refused.
    shortSheet.resize(shortSheet.size() - 1);
    Bytes topDown = Sheet();
    // Offset 22 is biHeight, and offset 14 below is biSize. Only the field changes; the bytes
    // after it stay as they were.
    fixture::Put32(topDown, 22, (uint32_t)-3);
    Bytes bigHeader = Sheet();
    fixture::Put32(bigHeader, 14, 44);
    HPALETTE target = PaletteOf(Target());
    struct Case {
        const char* name;
        Bytes image;
        HPALETTE palette;
    } cases[] = {
        {"no palette", Sheet(), nullptr},
        {"16 bits", fixture::Image(sixteen), target},
        {"4 bits", fixture::Image(fourBit), target},
        {"24 bits", fixture::Image(twentyFour), target},
        {"16-entry table", fixture::Image(fewColours), target},
        {"pixel rows cut short", shortSheet, target},
        {"top-down", topDown, target},
        {"44-byte header", bigHeader, target},
        {"empty palette", Sheet(), PaletteOf({})},
    };
    for (const Case& c : cases) {
        BlockOf block(c.image);
        EXPECT_EQ(RemapToPalette(c.palette ? CPalette::FromHandle(c.palette) : nullptr, block), 0) << c.name;
        EXPECT_EQ(BytesOf(block), c.image) << c.name;
    }
}

TEST(RemapToPalette, SmallerPaletteFillsTheTableWithZerosAndKeepsItsLength) {
    BlockOf block(Sheet());
    HPALETTE target = PaletteOf(Target(16));
    EXPECT_EQ(RemapToPalette(CPalette::FromHandle(target), block), 1);
    Bytes after = BytesOf(block);
    // The table is still 256 entries long, so the pixels are where they were.
    EXPECT_EQ(fixture::Get32(after, 46), 256u);
    for (int i = 16; i < 256; ++i) EXPECT_EQ(fixture::Get32(after, 54 + 4 * (size_t)i), 0u) << i;
    // Indices must come from the palette's 16 entries. Old entry 0 is black and would match a zero
    // filler exactly, so searching the new table instead could give 16 or more.
    for (size_t i = 54 + 1024; i < after.size(); ++i) EXPECT_LT(after[i], 16) << i;
}
