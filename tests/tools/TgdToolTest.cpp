// tgdtool as its users run it, and its encoder: files from an independent encoder unpack to the
// decoder's bytes with the ring carried over, packed sheets unpack to themselves whatever the
// ring holds, and bad input gives one line naming the file.
#include "ToolFiles.h"
#include "support/TgdFixtures.h"
#include "image/TgdDecoder.h"
#include "tools/tgdtool/TgdEncoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <dirent.h>
#include <math.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

using fixture::Bytes;
using fixture::Dib;
using fixture::Stream;
using namespace tool_files;

namespace {

// A canonical 8-bit BMP as tgdtool writes it: 256-entry table, sizes filled in.
Bytes CanonicalBmp(int width, int height, const std::function<uint8_t(int, int)>& pixel) {
    // Width 5, for example, gives a stored row of (5 + 3) / 4 * 4 = 8 bytes, because BMP rows are
    // padded to a multiple of four. The size fields must hold exactly what tgdtool writes, since
    // the round trip compares whole files byte for byte.
    Dib d{40, width, height, 8};
    d.clrUsed = 256;
    d.sizeImage = (uint32_t)(((width + 3) / 4 * 4) * height);
    Bytes b = fixture::Image(d);
    fixture::Put32(b, 2, (uint32_t)b.size());
    fixture::Put32(b, 10, 14 + 40 + 1024);
    size_t row = (size_t)(width + 3) / 4 * 4;
    // Rows are stored bottom-up, so picture row 0 goes to the last stored row. Padding bytes are
    // set to 0 and never reach the pixel callback, which only sees x below width.
    for (int y = 0; y < height; ++y)
        for (size_t x = 0; x < row; ++x)
            b[14 + 40 + 1024 + (size_t)(height - 1 - y) * row + x] = x < (size_t)width ? pixel((int)x, y) : 0;
    return b;
}

// Decodes a packed file in this process after filling the decoder's ring with noise chosen by the
// seed. Decoding one file with two seeds exposes a copy that reads a ring position the file has
// not yet written, because the output then depends on the seed. The file must be at least
// kTgdHeaderSize bytes long.
Bytes DecodeWithRing(const Bytes& file, uint8_t seed) {
    std::mt19937 random(seed);
    for (BYTE& b : tgdDecoder.ring) b = (BYTE)random();
    Bytes payload(file.begin() + kTgdHeaderSize, file.end());
    DWORD size = 0;
    HGLOBAL block = UnpackTgdPayload(payload.data(), payload.size(), &size);
    // A failed decode comes back as empty bytes, which no caller's input equals, so it shows up as
    // a mismatch there.
    if (!block) return {};
    const uint8_t* at = (const uint8_t*)GlobalLock(block);
    // The bytes are copied out while the block is locked; the block is then unlocked and freed
    // here, so the caller has nothing to release.
    Bytes out(at, at + size);
    GlobalUnlock(block);
    GlobalFree(block);
    return out;
}

// The colour (red, green, blue) of pixel (x, y), counted from the top, of an 8-bit BMP image.
uint32_t ColourAt(const Bytes& bmp, int x, int y) {
    int32_t width = (int32_t)fixture::Get32(bmp, 18), height = (int32_t)fixture::Get32(bmp, 22);
    size_t row = (size_t)(width + 3) / 4 * 4;
    // The pixels start at 14 + 40 + 1024 = 1078, after the file header, info header and a full
    // 256-entry table, so this only suits files with a table of that size.
    uint8_t index = bmp[14 + 40 + 1024 + (size_t)(height - 1 - y) * row + (size_t)x];
    // Table entries are four bytes in the order blue, green, red, reserved, hence q[2] for the top
    // byte of the result.
    const uint8_t* q = &bmp[54 + 4 * index];
    return (uint32_t)q[2] << 16 | (uint32_t)q[1] << 8 | q[0];
}

}  // namespace

TEST(TgdTool, UnpackGivesTheDecoderBytesOfAnIndependentEncoderWithTheRingCarriedOver) {
    // The worked example, scrambled with the key, unpacked raw.
    Write("worked.tgd", fixture::File({0x00, 0x00, 0x00, 0x07, 0xA0, 0xD0, 0x80, 0x02, 0x60, 0x00}));
    // Seven bytes are no bitmap, so only --raw can write them out.
    ToolRun r = Tool("unpack --raw worked.tgd worked.bin");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Read("worked.bin"), (Bytes{'A', 'B', 'A', 'B', 'A', 'B', 'A'}));

    // A first file of literals and copies, and a second whose image comes from copies of ring
    // positions only the first decode wrote.
    Bytes image = fixture::Image(Dib{40, 8, 4, 8});
    Stream first;
    // Copy takes a ring position and the length less two: 15 stands for 17 bytes and 0 for two.
    // Position 1 holds output byte 0, so position 40 holds byte 39, which is where the loop below
    // starts reading.
    first.Literals(Bytes(image.begin(), image.begin() + 100)).Copy(40, 15).Copy(1, 0);
    // The copies stand in for image bytes 100 to 118, so the literals resume at 119 and the total
    // length stays that of the image. The replaced bytes lie past the headers, which end at 54.
    size_t done = 100 + 17 + 2;
    Bytes expected(image.begin(), image.begin() + 100);
    for (int k = 0; k < 17; ++k) expected.push_back(expected[39 + k]);
    expected.push_back(expected[0]);
    expected.push_back(expected[1]);
    first.Literals(Bytes(image.begin() + (long)done, image.end())).End();
    expected.insert(expected.end(), image.begin() + (long)done, image.end());
    fixture::Put32(expected, 46, 256);  // the reader's fix-up
    // Offset 34 is the image size field: 8 bytes a row times 4 rows is 32. Offset 46 above is the
    // colour count.
    fixture::Put32(expected, 34, 32);
    Write("first.tgd", fixture::File(fixture::Payload((uint32_t)image.size(), first.bytes())));

    Stream second;
    // Each step copies up to 17 bytes from the position where the first decode left the same byte.
    // The length field is the count less two, so a full step passes 15, and the last step must
    // have at least two bytes left.
    for (size_t at = 0; at < expected.size(); at += 17) second.Copy((int)(1 + at), (int)std::min<size_t>(17, expected.size() - at) - 2);
    Write("second.tgd", fixture::File(fixture::Payload((uint32_t)expected.size(), second.End().bytes())));

    // Both pairs have to go through one run, because the ring lives in the process and the second
    // file is made of nothing but copies from it.
    r = Tool("unpack first.tgd first.bmp second.tgd second.bmp");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Read("first.bmp"), expected);
    // The fix-ups of the first block are not in the ring: the ring holds the bytes as decoded.
    Bytes secondExpected = expected;
    fixture::Put32(secondExpected, 46, 0);
    fixture::Put32(secondExpected, 34, 0);
    Bytes fixedAgain = secondExpected;
    // The second block gets fix-ups of its own after decoding, which brings it back to the same
    // bytes as the first output.
    fixture::Put32(fixedAgain, 46, 256);
    fixture::Put32(fixedAgain, 34, 32);
    EXPECT_EQ(Read("second.bmp"), fixedAgain);

    // On its own, the second file copies zeros: a header no reader accepts.
    r = Tool("unpack second.tgd alone.bmp");
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(Exists("alone.bmp"));
}

// Unpacks one file both ways: --raw must return the encoded image untouched, while the plain form
// fills in the colour count (256) and the image size (4 bytes a row times 2 rows is 8).
TEST(TgdTool, RawWritesTheBytesBeforeTheFixUps) {
    Bytes image = fixture::Image(Dib{40, 4, 2, 8});
    Write("plain.tgd", fixture::LiteralFile(image));
    ASSERT_EQ(Tool("unpack --raw plain.tgd raw.bmp").code, 0);
    ASSERT_EQ(Tool("unpack plain.tgd fixed.bmp").code, 0);
    EXPECT_EQ(Read("raw.bmp"), image);
    EXPECT_EQ(fixture::Get32(Read("fixed.bmp"), 46), 256u);
    EXPECT_EQ(fixture::Get32(Read("fixed.bmp"), 34), 8u);
}

TEST(TgdTool, PackThenUnpackGivesTheSameSheet) {
    Bytes bmp = CanonicalBmp(256, 483, [](int x, int y) {
        // Figures on a white background, the shape of a sprite sheet.
        int cx = x % 32 - 16, cy = y % 40 - 20;
        // The test keeps an ellipse reaching 8 pixels sideways (8 * 8 * 3 = 192) and 14 up or down
        // (14 * 14 = 196) from the centre of each 32 x 40 cell. The rest is index 0, which gives
        // the long runs the size check below relies on.
        return (uint8_t)(cx * cx * 3 + cy * cy < 200 ? 1 + (x / 32 + y / 40 * 3 + cy / 5) % 40 : 0);
    });
    Write("sheet.bmp", bmp);
    ToolRun r = Tool("pack sheet.bmp sheet.tgd");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ratio"), std::string::npos) << r.out;
    ASSERT_EQ(Tool("unpack sheet.tgd back.bmp").code, 0);
    // Whole files can be compared because the input already has the fields that unpack would fill
    // in.
    EXPECT_EQ(Read("back.bmp"), bmp);
    EXPECT_LT(Read("sheet.tgd").size(), bmp.size() / 4);

    ToolRun info = Tool("info sheet.tgd");
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("biWidth: 256"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("biHeight: 483"), std::string::npos);
    // 14 + 40 + 1024 bytes of headers and table plus 256 * 483 = 123648 pixels make 124726.
    EXPECT_NE(info.out.find("unpacked size: 124726"), std::string::npos);
    EXPECT_NE(info.out.find("colour count: 256"), std::string::npos);
}

TEST(TgdTool, PackedStreamsDecodeTheSameWhateverTheRingHolds) {
    std::mt19937 random(7);
    std::vector<Bytes> inputs;
    inputs.push_back(Bytes(20000, 0xFF));  // runs much longer than a copy
    Bytes noise(9000);
    for (auto& b : noise) b = (uint8_t)random();
    inputs.push_back(noise);
    Bytes periodic;
    for (int i = 0; i < 30000; ++i) periodic.push_back((uint8_t)((i % 4093) * 31 + (i / 4093)));  // repeats just inside the ring
    inputs.push_back(periodic);
    Bytes mixed;
    // About one byte in eight is random and the others keep one value for 300 steps, so matches
    // are plentiful but broken off at irregular lengths.
    for (int i = 0; i < 50000; ++i) mixed.push_back(random() % 8 == 0 ? (uint8_t)random() : (uint8_t)(i / 300));
    inputs.push_back(mixed);
    // A single byte is shorter than the smallest copy, which is two bytes, so it has to travel as
    // a literal.
    inputs.push_back(Bytes{42});
    for (size_t i = 0; i < inputs.size(); ++i) {
        Bytes file = BuildTgdFile(inputs[i]);
        // Two different ring fillings must both give the input back; agreement with one alone
        // could be luck.
        EXPECT_EQ(DecodeWithRing(file, 1), inputs[i]) << i;
        EXPECT_EQ(DecodeWithRing(file, 2), inputs[i]) << i;
    }
    // Runs compress to about a copy item per 17 bytes.
    EXPECT_LT(BuildTgdFile(inputs[0]).size(), 20000u * 17 / 17 / 8 + 40);
}

TEST(TgdTool, PackTakesATrueColourBmpOfFewColoursAndRefusesMore) {
    auto trueColour = [](int width, int height, const std::function<uint32_t(int, int)>& colour) {
        Dib d{40, width, height, 24};
        Bytes b = fixture::Image(d);
        size_t row = ((size_t)width * 3 + 3) / 4 * 4;
        // A 24-bit file has no colour table, so its pixels follow the 54 bytes of headers
        // directly. Each pixel is stored blue first, which is why the low byte of the colour goes
        // to p[0].
        fixture::Put32(b, 10, 54);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t c = colour(x, y);
                uint8_t* p = &b[54 + (size_t)(height - 1 - y) * row + 3 * (size_t)x];
                p[0] = (uint8_t)c;
                p[1] = (uint8_t)(c >> 8);
                p[2] = (uint8_t)(c >> 16);
            }
        return b;
    };
    // Four steps of red across and four of blue down give 16 colours. Pixel (5, 9) lies in column
    // 1 and row 2, so it must come back as 0x400080.
    Write("few.bmp", trueColour(16, 16, [](int x, int y) { return (uint32_t)((x / 4) * 0x400000 + (y / 4) * 0x40); }));
    ASSERT_EQ(Tool("pack few.bmp few.tgd").code, 0);
    ASSERT_EQ(Tool("unpack few.tgd few-back.bmp").code, 0);
    Bytes back = Read("few-back.bmp");
    EXPECT_EQ(ColourAt(back, 5, 9), 1u * 0x400000 + 2 * 0x40);
    EXPECT_EQ(ColourAt(back, 15, 15), 3u * 0x400000 + 3 * 0x40);

    // Every pixel has its own blue and green pair, so there are 32 * 32 = 1024 colours, well over
    // what a 256-entry table can hold.
    Write("many.bmp", trueColour(32, 32, [](int x, int y) { return (uint32_t)(x * 8 + y * 0x800); }));
    ToolRun r = Tool("pack many.bmp many.tgd");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("many.bmp"), std::string::npos);
    EXPECT_NE(r.err.find("256"), std::string::npos);
    EXPECT_FALSE(Exists("many.tgd"));
}

TEST(TgdTool, BadInputNamesTheFileInOneLine) {
    Bytes good = fixture::LiteralFile(fixture::Image(Dib{}));
    Bytes tgx = good;
    tgx[2] = 'X';
    Write("tgx.tgd", tgx);
    Write("empty.tgd", {});
    Write("cut.tgd", Bytes(good.begin(), good.begin() + (long)good.size() / 2));
    Write("refused.tgd", fixture::LiteralFile(fixture::Image(Dib{40, 4, -2, 8})));
    // The payload declares 0x7FFFFFFF bytes and carries no data, so the tool has to report an
    // error rather than depend on the declared size.
    Write("huge.tgd", fixture::File(fixture::Payload(0x7FFFFFFF, {})));
    Write("good.tgd", good);
    Write("text.bmp", Bytes{'h', 'i'});
    const char* commands[] = {"info tgx.tgd",      "unpack empty.tgd out.bmp",        "unpack cut.tgd out.bmp",
                              "info refused.tgd",  "unpack good.tgd out.bmp refused.tgd out2.bmp",
                              "info huge.tgd",     "unpack missing.tgd out.bmp",      "pack text.bmp out.tgd",
                              "pack-png text.bmp a.tgd b.tgd", "pack missing.bmp out.tgd"};
    for (const char* command : commands) {
        ToolRun r = Tool(command);
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_EQ(Lines(r.err), 1) << command << ": " << r.err;
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix.
        EXPECT_EQ(r.err.rfind("tgdtool: ", 0), 0u) << r.err;
        // The file to be named is the first word after the command: "unpack cut.tgd out.bmp" gives
        // cut.tgd. The command starting with good.tgd is the exception, since its second input is
        // the one at fault.
        std::string file = std::string(command).substr(std::string(command).find(' ') + 1);
        if (file.find("good.tgd") == 0) file = "refused.tgd";
        file = file.substr(0, file.find(' '));
        EXPECT_NE(r.err.find(file), std::string::npos) << command << ": " << r.err;
        EXPECT_FALSE(Exists("out.bmp")) << command;
        EXPECT_FALSE(Exists("out.tgd")) << command;
    }
}

TEST(TgdTool, UsageErrorsExitWithTwo) {
    // None of the named files exist here, so exit code 2 instead of 1 shows that the arguments are
    // judged before any file is opened. The last three use options that exist but belong to
    // another command.
    for (const char* command : {"", "frobnicate x", "info", "info a b", "unpack", "unpack a.tgd", "unpack --raw",
                                "pack a.bmp", "pack-png a.png b.tgd", "--frobnicate info a.tgd",
                                "pack --raw a.bmp b.tgd", "unpack --force a.tgd b.bmp", "info --force a.tgd"}) {
        ToolRun r = Tool(command);
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << command;
    }
}

TEST(TgdTool, PackPngMakesTheImageAndTheMaskFromTheAlpha) {
    // 4 x 3: an opaque red, green and blue pixel in the top row, a half-transparent grey one and
    // fully transparent coloured pixels elsewhere.
    std::vector<uint8_t> rgba(4 * 3 * 4, 0);
    auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = &rgba[4 * (size_t)(y * 4 + x)];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(0, 0, 255, 0, 0, 255);
    set(1, 0, 0, 255, 0, 255);
    set(2, 0, 0, 0, 255, 200);
    set(3, 0, 90, 90, 90, 127);
    set(0, 2, 12, 34, 56, 0);
    WritePng("sprite.png", 4, 3, rgba);
    // A 4 x 3 picture is not of the sheet's size, so it is only packed with --force.
    ToolRun r = Tool("pack-png --force sprite.png sprite.tgd sprite_m.tgd");
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Tool("unpack sprite.tgd sprite.bmp sprite_m.tgd sprite_m.bmp").code, 0);
    Bytes image = Read("sprite.bmp"), mask = Read("sprite_m.bmp");
    EXPECT_EQ(ColourAt(image, 0, 0), 0xFF0000u);
    EXPECT_EQ(ColourAt(image, 1, 0), 0x00FF00u);
    EXPECT_EQ(ColourAt(image, 2, 0), 0x0000FFu);
    // Alpha 127 at (3, 0) counts as outside while 200 at (2, 0) counts as inside. Pixel (0, 2) has
    // a colour under zero alpha, which must not show through the white.
    for (auto [x, y] : {std::pair{3, 0}, {0, 1}, {3, 2}, {0, 2}}) {
        EXPECT_EQ(ColourAt(image, x, y), 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(ColourAt(mask, x, y), 0x000000u) << x << "," << y;
    }
    for (int x = 0; x < 3; ++x) EXPECT_EQ(ColourAt(mask, x, 0), 0xFFFFFFu) << x;
    EXPECT_EQ(fixture::Get32(mask, 46), 256u);
}

TEST(TgdTool, PackPngQuantizesManyColoursAndKeepsTheOutsidePureWhite) {
    const int w = 64, h = 64;
    std::vector<uint8_t> rgba(4 * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[4 * (size_t)(y * w + x)];
            p[0] = (uint8_t)(x * 4);
            p[1] = (uint8_t)(y * 4);
            // At x = y = 63 this is 255 - 126 - 63 = 66, so it never drops below zero. Red and
            // green alone make every pixel's colour distinct.
            p[2] = (uint8_t)(255 - x * 2 - y);
            // The corner where x + y reaches 100 holds 378 of the 4096 pixels, which leaves 3718
            // distinct inside colours to reduce.
            p[3] = x + y < 100 ? 255 : 0;
        }
    WritePng("gradient.png", w, h, rgba);
    ToolRun r = Tool("pack-png --force gradient.png gradient.tgd gradient_m.tgd");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("reduced to 256"), std::string::npos) << r.out;
    ASSERT_EQ(Tool("unpack gradient.tgd gradient.bmp").code, 0);
    Bytes image = Read("gradient.bmp");
    double error = 0;
    int inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = ColourAt(image, x, y);
            if (x + y >= 100) {
                // The outside is checked exactly, not by mean error: a quantizer that merged white
                // with a pale inside colour would fail here.
                ASSERT_EQ(c, 0xFFFFFFu) << x << "," << y;
                continue;
            }
            const uint8_t* p = &rgba[4 * (size_t)(y * w + x)];
            int dr = (int)(c >> 16) - p[0], dg = (int)((c >> 8) & 0xFF) - p[1], db = (int)(c & 0xFF) - p[2];
            error += sqrt((double)(dr * dr + dg * dg + db * db));
            ++inside;
        }
    EXPECT_LT(error / inside, 8.0) << "mean colour error of the quantized inside";
}

TEST(TgdTool, OutputsThroughALinkOrADeviceAreWrittenThroughNotReplaced) {
    Write("linked.tgd", fixture::LiteralFile(fixture::Image(Dib{})));
    // The target exists beforehand, so the link is not dangling when the tool writes through it.
    Write("target.bmp", {});
    ASSERT_EQ(symlink("target.bmp", PathOf("link.bmp").c_str()), 0);
    ASSERT_EQ(Tool("unpack linked.tgd link.bmp").code, 0);
    struct stat st;
    // lstat looks at the link itself, where stat would follow it; an output moved into place by
    // renaming would have left a regular file here.
    ASSERT_EQ(lstat(PathOf("link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fixture::Get32(Read("target.bmp"), 46), 256u);
    EXPECT_EQ(Tool("unpack linked.tgd /dev/null").code, 0);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(TgdTool, VersionAndHelpGoToStandardOutput) {
    ToolRun version = Tool("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "tgdtool " CHIBI_VERSION "\n");
    ToolRun help = Tool("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* word : {"info", "unpack", "pack-png", "--raw", "--force", "--version", "256 x 483"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST(TgdTool, PackPngRefusesWhatIsNotASheetWithTransparencyUnlessForced) {
    struct Case {
        const char* name;
        int width, height;
        png_uint_32 format;
        uint8_t outsideAlpha;
        const char* expected;  // in the one line of the refusal; nullptr: packed
    } cases[] = {
        {"sheet.png", 256, 483, PNG_FORMAT_RGBA, 0, nullptr},
        {"short.png", 256, 480, PNG_FORMAT_RGBA, 0, "256 x 480 pixels, not the sheet's 256 x 483"},
        {"small.png", 100, 100, PNG_FORMAT_RGBA, 0, "100 x 100 pixels, not the sheet's 256 x 483"},
        {"double.png", 512, 966, PNG_FORMAT_RGBA, 0, "512 x 966 pixels, not the sheet's 256 x 483"},
        {"opaque.png", 256, 483, PNG_FORMAT_RGB, 0, "no transparency"},
        {"solid.png", 256, 483, PNG_FORMAT_RGBA, 255, "no transparent pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SheetRgba supplies four bytes a pixel even for the RGB case. The writer then reads only
        // three of them per pixel, which scrambles the picture but does not matter, as that case
        // is only about the missing alpha channel.
        WritePng(c.name, c.width, c.height, SheetRgba(c.width, c.height, c.outsideAlpha), c.format);
        ToolRun r = Tool(std::string("pack-png ") + c.name + " out.tgd out_m.tgd");
        if (!c.expected) {
            EXPECT_EQ(r.code, 0) << r.err;
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(Lines(r.err), 1) << r.err;
            EXPECT_EQ(r.err.rfind(std::string("tgdtool: ") + c.name + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
            EXPECT_FALSE(Exists("out.tgd"));
            EXPECT_FALSE(Exists("out_m.tgd"));
            // The same picture must pass once forced. This also leaves both outputs in place, so
            // the existence check after the branches holds for refused cases too.
            EXPECT_EQ(Tool(std::string("pack-png --force ") + c.name + " out.tgd out_m.tgd").code, 0);
            // --force takes no value, so giving it one is a usage error and not a refusal of the
            // picture.
            EXPECT_EQ(Tool(std::string("pack-png ") + c.name + " --force=x out.tgd out_m.tgd").code, 2);
        }
        EXPECT_TRUE(Exists("out.tgd") && Exists("out_m.tgd"));
        // Both outputs go before the next case, whose check that a refusal writes nothing would
        // otherwise find these.
        unlink(PathOf("out.tgd").c_str());
        unlink(PathOf("out_m.tgd").c_str());
    }
}

TEST(TgdTool, WritesBothOutputsOrNeither) {
    // The picture is a valid sheet, so the output paths are the only reason for the runs below to
    // fail.
    WritePng("pair.png", 256, 483, SheetRgba(256, 483, 0));
    Write("old.tgd", Bytes{'o', 'l', 'd'});
    // The second output cannot be written: the first stays as it was (here: absent, or the old file).
    for (const char* command : {"pack-png pair.png new.tgd nowhere/new_m.tgd", "pack-png pair.png old.tgd nowhere/m.tgd",
                                "pack-png pair.png new.tgd ."}) {
        ToolRun r = Tool(command);
        EXPECT_EQ(r.code, 1) << command;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        // The message has to name the output that failed: a path in the absent directory, or "."
        // which is a directory and cannot be written as a file.
        EXPECT_TRUE(r.err.find("nowhere/") != std::string::npos || r.err.find(": .: ") != std::string::npos) << r.err;
        EXPECT_FALSE(Exists("new.tgd")) << command;
        EXPECT_EQ(Read("old.tgd"), (Bytes{'o', 'l', 'd'})) << command;
    }
    Write("first.tgd", fixture::LiteralFile(fixture::Image(Dib{})));
    // The rule holds for unpack as well: the first pair is fine by itself, yet its output must not
    // remain when the second cannot be written.
    EXPECT_EQ(Tool("unpack first.tgd first.bmp first.tgd nowhere/second.bmp").code, 1);
    EXPECT_FALSE(Exists("first.bmp"));
    DIR* dir = opendir(Dir().c_str());
    // After all the failed runs the directory is searched for names containing .tmp, so a
    // half-finished output left behind is caught too.
    ASSERT_TRUE(dir);
    while (dirent* entry = readdir(dir)) EXPECT_EQ(strstr(entry->d_name, ".tmp"), nullptr) << entry->d_name;
    closedir(dir);
}
