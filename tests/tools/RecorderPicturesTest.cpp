// The recorder's picture outputs: the GIF's frames and timing, the colour reduction, the desktop
// picture formats, and the exit codes when a file cannot be read or written.
#include "RunProgram.h"
#include "tools/record/GifSink.h"
#include "tools/record/PictureFiles.h"
#include "tools/colour/Quantize.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <numeric>

namespace {

std::string Scratch() {
    std::string pattern = std::string(getenv("XDG_CONFIG_HOME")) + "/pictures-XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

int Record(const std::vector<std::string>& options) {
    const char* bin = getenv("CHIBI_BIN");
    std::vector<std::string> args = {std::string(bin ? bin : ".") + "/chibisaver-record"};
    args.insert(args.end(), options.begin(), options.end());
    return RunProgram(args);
}

}  // namespace

TEST(GifDelays, CarryTheRoundingSoTheTotalStaysRight) {
    // 15 ms ticks: 1.5 hundredths each, so 2, 1, 2, 1 ... adding up to the rounded total.
    std::vector<uint32_t> times;
    for (int i = 0; i < 10; ++i) times.push_back(100 + 15 * (uint32_t)i);
    std::vector<int> d = GifDelays(times);
    ASSERT_EQ(10u, d.size());
    EXPECT_EQ(15, std::accumulate(d.begin(), d.end(), 0));  // 150 ms shown in all
    for (int v : d) EXPECT_TRUE(v == 1 || v == 2);
    // 33 ms apart: ends at 3.8, 7.1 and 10.4 hundredths, rounded 3, 7, 10.
    EXPECT_EQ((std::vector<int>{3, 4, 3}), GifDelays({0, 33, 66}));
    // A single frame lasts one timer minimum.
    EXPECT_EQ((std::vector<int>{1}), GifDelays({40}));
}

TEST(MedianCut, KeepsFewColoursExactlyAndSmallSpritesApart) {
    ColourHistogram few;
    std::vector<uint32_t> pixels(1000, 0x000000);
    pixels[5] = 0xFF8080;
    pixels[6] = 0x2040C0;
    few.Add(pixels.data(), pixels.size());
    EXPECT_EQ((std::vector<uint32_t>{0x000000, 0x2040C0, 0xFF8080}), MedianCutPalette(few.Counts(), 256));

    // A smooth background of many colours and a small sprite in a colour of its own: the sprite's
    // colour still gets an entry of its own.
    ColourHistogram many;
    std::vector<uint32_t> picture;
    for (int i = 0; i < 200000; ++i) picture.push_back((uint32_t)((i % 640) * 255 / 639) << 8 | (uint32_t)(i / 1000));
    for (int i = 0; i < 60; ++i) picture.push_back(0xFF40A0);
    many.Add(picture.data(), picture.size());
    PaletteMapper mapper(MedianCutPalette(many.Counts(), 256));
    EXPECT_LE(mapper.Palette().size(), 256u);
    EXPECT_EQ(0xFF40A0u, mapper.Palette()[mapper.Index(0xFF40A0)]);
    // The background stays close: no channel off by more than a few steps.
    for (uint32_t c : {0x000000u, 0x00FFC7u, 0x008064u}) {
        uint32_t got = mapper.Palette()[mapper.Index(c)];
        for (int shift : {0, 8, 16}) EXPECT_LE(abs((int)((got >> shift) & 0xFF) - (int)((c >> shift) & 0xFF)), 8);
    }
}

TEST(RecorderPictures, TheGifHoldsEveryKeptTickWithItsRealTimingAndExactColours) {
    std::string dir = Scratch();
    ASSERT_EQ(0, Record({"--screen", "160x120", "--seed", "4", "--ticks", "30", "--girls", "5", "--speed", "25",
                         "--every", "3", "--gif", dir + "/run.gif", "--frames", dir, "--dither", "1"}));
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir + "/run.gif").c_str(), &error);
    ASSERT_NE(nullptr, gif);
    ASSERT_EQ(GIF_OK, DGifSlurp(gif));
    EXPECT_EQ(160, gif->SWidth);
    EXPECT_EQ(120, gif->SHeight);
    ASSERT_EQ(10, gif->ImageCount);
    int total = 0;
    // Sprites over black have few colours: every frame, put together from its changed rectangle,
    // equals the PNG of its tick exactly, dithering or not.
    std::vector<uint32_t> canvas(160 * 120, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(GIF_OK, DGifSavedExtensionToGCB(gif, i, &gcb));
        total += gcb.DelayTime;
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
                canvas[(size_t)((d.Top + y) * 160 + d.Left + x)] = (uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue;
            }
        char name[32];
        snprintf(name, sizeof name, "/frame_%05d.png", 1 + 3 * i);
        Picture png;
        std::string error;
        ASSERT_TRUE(ReadPicture(dir + name, &png, &error)) << error;
        ASSERT_EQ(png.pixels, canvas) << "GIF frame " << i;
    }
    // Ten kept ticks, three 25 ms ticks apart: 750 ms.
    EXPECT_EQ(75, total);
    DGifCloseFile(gif, &error);
}

TEST(RecorderPictures, DesktopPicturesAreReadAsPngOrBmp) {
    std::string dir = Scratch();
    std::vector<uint32_t> pixels = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
    std::string error;
    ASSERT_TRUE(WritePng(dir + "/p.png", pixels.data(), 3, 2, &error)) << error;
    Picture png;
    ASSERT_TRUE(ReadPicture(dir + "/p.png", &png, &error)) << error;
    EXPECT_EQ(3, png.width);
    EXPECT_EQ(pixels, png.pixels);

    // A bottom-up 24-bit BMP of the same pixels, rows padded to four bytes.
    std::vector<uint8_t> bmp(54 + 12 * 2, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bmp[at + (size_t)i] = (uint8_t)(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put(2, (uint32_t)bmp.size(), 4), put(10, 54, 4), put(14, 40, 4), put(18, 3, 4), put(22, 2, 4), put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) put(54 + (size_t)(1 - y) * 12 + (size_t)x * 3, pixels[(size_t)(y * 3 + x)], 3);
    std::ofstream(dir + "/p.bmp", std::ios::binary).write((const char*)bmp.data(), (std::streamsize)bmp.size());
    Picture fromBmp;
    ASSERT_TRUE(ReadPicture(dir + "/p.bmp", &fromBmp, &error)) << error;
    EXPECT_EQ(pixels, fromBmp.pixels);

    // Cut short: refused with a message, not read past its end.
    bmp.resize(60);
    std::ofstream(dir + "/short.bmp", std::ios::binary).write((const char*)bmp.data(), (std::streamsize)bmp.size());
    EXPECT_FALSE(ReadPicture(dir + "/short.bmp", &fromBmp, &error));
    EXPECT_NE(std::string::npos, error.find("short.bmp"));
}

TEST(RecorderPictures, FilesThatCannotBeReadOrWrittenEndWithOne) {
    std::string dir = Scratch();
    std::ofstream(dir + "/not-a-picture.png") << "hello";
    EXPECT_EQ(1, Record({"--screen", "160x120", "--ticks", "3", "--desktop", dir + "/missing.png"}));
    EXPECT_EQ(1, Record({"--screen", "160x120", "--ticks", "3", "--desktop", dir + "/not-a-picture.png"}));
    EXPECT_EQ(1, Record({"--screen", "160x120", "--ticks", "3", "--gif", dir + "/no/such/dir/run.gif"}));
    EXPECT_EQ(1, Record({"--screen", "160x120", "--ticks", "3", "--frames", dir + "/no/such/dir"}));
    std::ofstream(dir + "/file") << "x";
    EXPECT_EQ(1, Record({"--screen", "160x120", "--ticks", "3", "--frames", dir + "/file"}));
    EXPECT_EQ(2, Record({"--screen", "160x120", "--every", "0", "--gif", dir + "/run.gif"}));
    EXPECT_EQ(2, Record({"--screen", "160x120", "--dither", "2", "--gif", dir + "/run.gif"}));
}
