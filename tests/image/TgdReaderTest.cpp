// The sheet reader: the header test, the fix-ups, the palettes per background, and malformed
// images refused with the sheet absent.
#include "image/TgdReader.h"
#include "platform/posix/headless.h"
#include "support/SheetFiles.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

using fixture::Bytes;
using fixture::Dib;

namespace {

// The two sheets as the saver keeps them: the image sheet gives the sheet height.
struct Sheets {
    // The reader fills these handles, and the Reader below frees the two sheet blocks. Null or
    // zero means that nothing was loaded, which is what the refusal tests check.
    HGLOBAL imageSheet = nullptr;
    HGLOBAL maskSheet = nullptr;
    HPALETTE imagePalette = nullptr;
    HPALETTE maskPalette = nullptr;
    int sheetHeight = 0;
};

// Runs the sheet reader on files in a temporary directory of its own, after installing a fresh 640
// by 480 headless display. The results stay in sheets, so an image and a mask can be read one
// after the other by the same Reader.
struct Reader {
    explicit Reader(int background = 1) : background(background) {
        headless::Install(640, 480, 1);
        dir = fixture::TempDir();
    }
    ~Reader() {
        // The sheets live until the process ends in the saver; here they go with the test.
        if (sheets.imageSheet) GlobalFree(sheets.imageSheet);
        if (sheets.maskSheet) GlobalFree(sheets.maskSheet);
    }

    // The mask flag selects which pair of handles is filled. A mask read passes null for the
    // height, so only the image sheet can set sheetHeight. The file handle stays open and belongs
    // to the caller.
    int ReadOpen(HANDLE h, bool mask = false) {
        SheetBackground over = {background, nullptr, nullptr};
        return mask ? ReadTgdSheet(h, over, &sheets.maskSheet, &sheets.maskPalette, nullptr)
                    : ReadTgdSheet(h, over, &sheets.imageSheet, &sheets.imagePalette, &sheets.sheetHeight);
    }

    int Read(const Bytes& file, bool mask = false) {
        std::string path = dir + (mask ? "/mask.tgd" : "/image.tgd");
        fixture::WriteFile(path, file);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // A fatal ASSERT needs a function returning void, so a failed open is only recorded here
        // and the read still goes ahead.
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        int result = ReadOpen(h, mask);
        CloseHandle(h);
        return result;
    }

    int background;
    Sheets sheets;
    std::string dir;
};

}  // namespace

TEST(TgdReader, WrongMagicOrEmptyOrShortFileIsNotATgdFile) {
    Bytes good = fixture::LiteralFile(fixture::Image(Dib{}));
    Bytes wrongMagic = good;
    wrongMagic[2] = 0x58;  // "TGX"
    // One byte short of the 16-byte file header, with the magic itself intact.
    Bytes shortHeader(good.begin(), good.begin() + 15);
    for (const Bytes& file : {wrongMagic, Bytes{}, shortHeader}) {
        Reader r;
        EXPECT_EQ(r.Read(file), 0);
        EXPECT_EQ(r.sheets.imageSheet, nullptr);
        EXPECT_EQ(r.sheets.imagePalette, nullptr);
        EXPECT_EQ(r.sheets.sheetHeight, 0);
    }
}

TEST(TgdReader, HeaderBytesThreeToFifteenDoNotMatter) {
    Bytes image = fixture::Image(Dib{});
    Reader zeros, ones;
    ASSERT_EQ(zeros.Read(fixture::LiteralFile(image, 0x00)), 1);
    ASSERT_EQ(ones.Read(fixture::LiteralFile(image, 0xFF)), 1);
    EXPECT_EQ(fixture::Block(zeros.sheets.imageSheet), fixture::Block(ones.sheets.imageSheet));
}

TEST(TgdReader, ReadsAFilePositionedAnywhere) {
    Reader r;
    std::string path = r.dir + "/image.tgd";
    fixture::WriteFile(path, fixture::LiteralFile(fixture::Image(Dib{})));
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Position 30 is past the header, so the read succeeds only if the reader goes back to the
    // start of the file itself. The cast through INT_PTR narrows the handle to the integer type
    // that _llseek takes.
    _llseek((HFILE)(INT_PTR)h, 30, FILE_BEGIN);
    EXPECT_EQ(r.ReadOpen(h), 1);
    CloseHandle(h);
}

TEST(TgdReader, FixesZeroImageSizeAndColourCount) {
    // Rows are padded to four bytes before the height is applied: 33 pixels of 1 bit take 8 bytes,
    // and 5 pixels of 4 bits take 4, times 3 rows gives 12. A zero colour count becomes two to the
    // power of the depth, or stays 0 at 24 bits.
    struct Case {
        Dib dib;
        uint32_t sizeImage, clrUsed;
    } cases[] = {
        {Dib{40, 256, 483, 8}, 123648, 256},
        {Dib{40, 3, 2, 24}, 24, 0},
        {Dib{40, 5, 3, 4}, 12, 16},
        {Dib{40, 33, 1, 1}, 8, 2},
        {Dib{40, 3, 1, 8, 0, 999, 7}, 999, 7},  // non-zero fields stay
    };
    for (const Case& c : cases) {
        Reader r;
        Bytes image = fixture::Image(c.dib);
        ASSERT_EQ(r.Read(fixture::LiteralFile(image)), 1) << c.dib.width;
        Bytes block = fixture::Block(r.sheets.imageSheet);
        // Offsets 34 and 46 are biSizeImage and biClrUsed, counted from the start of the 14-byte
        // file header. Below, both get their old values back so that the whole block can be
        // compared with the input.
        EXPECT_EQ(fixture::Get32(block, 34), c.sizeImage) << c.dib.width;
        EXPECT_EQ(fixture::Get32(block, 46), c.clrUsed) << c.dib.width;
        // Nothing else changed.
        fixture::Put32(block, 34, c.dib.sizeImage);
        fixture::Put32(block, 46, c.dib.clrUsed);
        EXPECT_EQ(block, image);
        EXPECT_EQ(r.sheets.sheetHeight, c.dib.height);
    }
}

TEST(TgdReader, BlackBackgroundGivesEachSheetItsOwnPalette) {
    Reader r(1);
    Bytes image = fixture::Image(Dib{40, 4, 2, 8});
    Dib maskDib{40, 4, 2, 8};
    maskDib.clrUsed = 2;
    Bytes mask = fixture::Image(maskDib);
    ASSERT_EQ(r.Read(fixture::LiteralFile(image)), 1);
    ASSERT_EQ(r.Read(fixture::LiteralFile(mask), true), 1);
    ASSERT_NE(r.sheets.imagePalette, nullptr);
    ASSERT_NE(r.sheets.maskPalette, nullptr);
    // With a null buffer GetPaletteEntries returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(r.sheets.imagePalette, 0, 0, nullptr), 256u);
    EXPECT_EQ(GetPaletteEntries(r.sheets.maskPalette, 0, 0, nullptr), 2u);
    PALETTEENTRY e[2];
    GetPaletteEntries(r.sheets.maskPalette, 0, 2, e);
    EXPECT_EQ(e[1].peRed, 3);
    EXPECT_EQ(e[1].peGreen, 2);
    EXPECT_EQ(e[1].peBlue, 1);
    // The pixels stay as decoded.
    Bytes block = fixture::Block(r.sheets.imageSheet);
    // The image was built with both fields zero, so the fix-ups are undone before comparing.
    fixture::Put32(block, 34, 0);
    fixture::Put32(block, 46, 0);
    EXPECT_EQ(block, image);
    EXPECT_EQ(r.sheets.sheetHeight, 2);

    // Reading again replaces the palette.
    HGLOBAL first = r.sheets.imageSheet;
    ASSERT_EQ(r.Read(fixture::LiteralFile(mask)), 1);
    GlobalFree(first);
    EXPECT_EQ(GetPaletteEntries(r.sheets.imagePalette, 0, 0, nullptr), 2u);
}

TEST(TgdReader, DesktopBackgroundOnATrueColourDisplayLeavesTheSheetsAsDecoded) {
    Reader r(0);
    // The size, 4 * 2 = 8, and the count of 256 are already filled in, so the fix-ups have nothing
    // to change and the blocks can be compared directly.
    Bytes image = fixture::Image(Dib{40, 4, 2, 8, 0, 8, 256});
    ASSERT_EQ(r.Read(fixture::LiteralFile(image)), 1);
    ASSERT_EQ(r.Read(fixture::LiteralFile(image), true), 1);
    EXPECT_EQ(fixture::Block(r.sheets.imageSheet), image);
    EXPECT_EQ(fixture::Block(r.sheets.maskSheet), image);
    EXPECT_EQ(r.sheets.imagePalette, nullptr);
    EXPECT_EQ(r.sheets.maskPalette, nullptr);
}

TEST(TgdReader, TwentyFourBitSheetOnBlackGetsNoPalette) {
    Reader r(1);
    ASSERT_EQ(r.Read(fixture::LiteralFile(fixture::Image(Dib{40, 3, 2, 24}))), 1);
    EXPECT_NE(r.sheets.imageSheet, nullptr);
    EXPECT_EQ(r.sheets.imagePalette, nullptr);
}

TEST(TgdReader, MaskAloneLeavesTheSheetHeightZero) {
    Reader r;
    ASSERT_EQ(r.Read(fixture::LiteralFile(fixture::Image(Dib{40, 4, 7, 8})), true), 1);
    EXPECT_NE(r.sheets.maskSheet, nullptr);
    EXPECT_EQ(r.sheets.imageSheet, nullptr);
    EXPECT_EQ(r.sheets.sheetHeight, 0);
}

TEST(TgdReader, MalformedImagesAreRefusedAndTheSheetStaysAbsent) {
    // The header promises 256 entries by its depth, but only 100 are written. Likewise, the next
    // image has 7 of the 8 pixel bytes it needs.
    Dib shortTable{40, 4, 2, 8};
    shortTable.tableEntries = 100;
    Dib shortPixels{40, 4, 2, 8};
    shortPixels.pixelBytes = 7;
    Dib bigTable{40, 4, 2, 8};
    bigTable.clrUsed = 300;
    // Cut to 53 bytes below, it is one short of the 14-byte file header plus the 40-byte info
    // header.
    Bytes full = fixture::Image(Dib{});
    // The large sizes aim at the arithmetic: 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32
    // bits, and 0x7FFFFFFF pixels of 4 bytes times as many rows comes close to 2^64, beyond a
    // signed 64-bit value.
    struct Case {
        const char* name;
        Bytes image;
    } cases[] = {
        {"shorter than the file header", Bytes(10, 0)},
        {"shorter than the info header", Bytes(full.begin(), full.begin() + 53)},
        {"info header of 12 bytes", fixture::Image(Dib{12})},
        {"info header of 124 bytes", fixture::Image(Dib{124})},
        {"top-down", fixture::Image(Dib{40, 4, -2, 8})},
        {"no rows", fixture::Image(Dib{40, 4, 0, 8})},
        {"no columns", fixture::Image(Dib{40, 0, 2, 8})},
        {"negative width", fixture::Image(Dib{40, -4, 2, 8})},
        {"7 bits per pixel", fixture::Image(Dib{40, 4, 2, 7})},
        {"0 bits per pixel", fixture::Image(Dib{40, 4, 2, 0})},
        {"absurd width", fixture::Image(Dib{40, 0x7FFFFFFF, 1, 8, 0, 0, 0, -1, 16})},
        {"row size times height overflows", fixture::Image(Dib{40, 0x10000, 0x10000, 8, 0, 0, 0, -1, 16})},
        {"row size times height overflows 64 bits",
         fixture::Image(Dib{40, 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 0, -1, 16})},
        {"colour table cut short", fixture::Image(shortTable)},
        {"pixel rows cut short", fixture::Image(shortPixels)},
        {"colour table of more than 256 entries", fixture::Image(bigTable)},
        {"run-length compressed", fixture::Image(Dib{40, 4, 2, 8, 1})},
    };
    for (Case& c : cases) {
        // A palette is made only for a non-zero background, so both paths are tried, and a refusal
        // must leave all outputs untouched on each.
        for (int background : {0, 1}) {
            Reader r(background);
            EXPECT_EQ(r.Read(fixture::LiteralFile(c.image)), 0) << c.name;
            EXPECT_EQ(r.sheets.imageSheet, nullptr) << c.name;
            EXPECT_EQ(r.sheets.imagePalette, nullptr) << c.name;
            EXPECT_EQ(r.sheets.sheetHeight, 0) << c.name;
        }
    }
}

TEST(TgdReader, FileLongerThanItsDeclaredImageCanUseIsRefusedUnread) {
    // An all-literal stream is the longest that can fill its declared size; a compressed one is
    // shorter, so trailing bytes within that length still load.
    Bytes image = fixture::Image(Dib{40, 4, 2, 8});
    // The image is 14 + 40 + 1024 + 8 = 1086 bytes. A literal costs 9 bits and the end item 13, so
    // the stream takes 9787 bits, or 1224 bytes, before the size field and file header are added.
    Bytes literal = fixture::LiteralFile(image);
    fixture::Stream s;
    // The stream ends 8 bytes early, leaving the pixels zero. The 0x55 filler comes after the end
    // item and brings the file up to exactly the longest length allowed.
    s.Literals(Bytes(image.begin(), image.end() - 8)).End();
    Bytes padded = fixture::File(fixture::Payload((uint32_t)image.size(), s.bytes()));
    padded.resize(literal.size(), 0x55);
    Bytes oneOver = literal;
    oneOver.push_back(0);
    struct Case {
        const char* name;
        Bytes file;
        off_t sparseSize;  // the file is extended to this size without writing it, when not 0
        int result;
    } cases[] = {
        {"all literals", literal, 0, 1},
        {"trailing bytes within what the size can use", padded, 0, 1},
        {"one byte more than the size can use", oneOver, 0, 0},
        {"a sheet followed by a gigabyte of nothing", literal, 1ll << 30, 0},
    };
    for (Case& c : cases) {
        Reader r(1);
        std::string path = r.dir + "/image.tgd";
        fixture::WriteFile(path, c.file);
        if (c.sparseSize) {
            ASSERT_EQ(truncate(path.c_str(), c.sparseSize), 0);
        }
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(r.ReadOpen(h), c.result) << c.name;
        EXPECT_EQ(r.sheets.imageSheet != nullptr, c.result == 1) << c.name;
        CloseHandle(h);
    }
}

TEST(TgdReader, StreamThatRunsOutLeavesZerosAndTheSheetLoads) {
    // The declared size covers the image, the stream stops after the colour table.
    Bytes image = fixture::Image(Dib{40, 4, 2, 8});
    size_t cut = image.size() - 8;
    fixture::Stream s;
    // There is no end item. Past the input the decoder reads zero bits, and a zero flag followed
    // by a zero position is itself the end item, so the decode stops there and the last 8 bytes
    // keep their zeros.
    s.Literals(Bytes(image.begin(), image.begin() + (long)cut));
    Reader r(0);
    ASSERT_EQ(r.Read(fixture::File(fixture::Payload((uint32_t)image.size(), s.bytes()))), 1);
    Bytes block = fixture::Block(r.sheets.imageSheet);
    for (size_t i = cut; i < image.size(); ++i) image[i] = 0;
    fixture::Put32(image, 34, 8);  // the fix-ups
    fixture::Put32(image, 46, 256);
    EXPECT_EQ(block, image);
}
