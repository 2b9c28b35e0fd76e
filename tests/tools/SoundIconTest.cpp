// The tune, the icon and the cursor, read back from their bytes.
#include "ArtFiles.h"

#include "Assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace arttest;

namespace {

// The length is checked first, so a tag that would run past the end gives false and no byte
// outside the buffer is read.
bool Tag(const Bytes& b, size_t at, const char* tag) { return b.size() >= at + 4 && std::memcmp(&b[at], tag, 4) == 0; }

struct Wav {
    unsigned format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<int> samples;
};

// Walks the chunks in whatever order they come. A wrong RIFF header gives a Wav of zeros with no
// samples, which the tests then reject; the size at offset 4 leaves out the eight bytes before its
// own end.
Wav ReadWav(const Bytes& b) {
    Wav w;
    if (!Tag(b, 0, "RIFF") || !Tag(b, 8, "WAVE") || U32(b, 4) != b.size() - 8) return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t size = U32(b, at + 4);
        if (Tag(b, at, "fmt ")) {
            w.format = U16(b, at + 8), w.channels = U16(b, at + 10), w.rate = U32(b, at + 12), w.bits = U16(b, at + 22);
        } else if (Tag(b, at, "data") && at + 8 + size <= b.size()) {
            // The cast restores the sign, so the bytes FF FF give -1 and not 65535. An odd last
            // byte is left out.
            for (size_t k = 0; k + 1 < size; k += 2) w.samples.push_back(static_cast<std::int16_t>(U16(b, at + 8 + k)));
        }
        // Chunks start on even offsets: a body of 5 bytes moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return w;
}

}  // namespace

TEST(Tune, IsMono16BitPcmBetweenTenAndThirtySeconds) {
    Wav w = ReadWav(artgen::TuneWav());
    EXPECT_EQ(w.format, 1u);
    EXPECT_EQ(w.channels, 1u);
    EXPECT_EQ(w.bits, 16u);
    // Stops the test here, since the rate is the divisor on the next line and is 0 when the header
    // was refused.
    ASSERT_GT(w.rate, 8000u);
    double seconds = static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_GE(seconds, 10.0);
    EXPECT_LE(seconds, 30.0);
    int peak = 0;
    for (int s : w.samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 12000);  // audible
    EXPECT_LT(peak, 32767);  // and not clipped
}

// Played in a loop, the step from the last sample back to the first is no bigger than the
// steps the tune takes anywhere else: no click at the seam.
TEST(Tune, LoopsWithoutAJumpAtTheSeam) {
    Wav w = ReadWav(artgen::TuneWav());
    ASSERT_GT(w.samples.size(), 1000u);
    std::vector<int> steps;
    for (size_t i = 1; i < w.samples.size(); ++i) steps.push_back(std::abs(w.samples[i] - w.samples[i - 1]));
    std::sort(steps.begin(), steps.end());
    // The 99th percentile, not the maximum, so a few large jumps inside the tune cannot excuse a
    // jump at the seam. Of 1000 steps it is number 990 in the sorted order.
    int typical = steps[steps.size() * 99 / 100];
    int seam = std::abs(w.samples.front() - w.samples.back());
    EXPECT_LE(seam, typical);
    // A fixed ceiling as well, because in a tune full of large steps the typical one would allow
    // too much.
    EXPECT_LT(seam, 1500);
}

TEST(Cursor, Is32By32MonochromeWithHotSpotAtTheCornerAndShowsNothing) {
    Bytes b = artgen::CursorCur();
    ASSERT_GE(b.size(), 22u);
    EXPECT_EQ(U16(b, 0), 0u);
    EXPECT_EQ(U16(b, 2), 2u);  // a cursor
    ASSERT_EQ(U16(b, 4), 1u);
    EXPECT_EQ(b[6], 32);
    EXPECT_EQ(b[7], 32);
    EXPECT_EQ(U16(b, 10), 0u);  // hot spot x
    EXPECT_EQ(U16(b, 12), 0u);  // hot spot y
    std::uint32_t size = U32(b, 14), at = U32(b, 18);
    ASSERT_EQ(at + size, b.size());
    EXPECT_EQ(S32(b, at + 4), 32);
    // The header counts both masks, so its height is twice the 32 rows shown.
    EXPECT_EQ(S32(b, at + 8), 64);  // XOR and AND masks
    EXPECT_EQ(U16(b, at + 14), 1u);
    // Past the header come two palette entries of 4 bytes, then two masks of 32 rows with 4 bytes
    // each, 128 bytes a mask.
    size_t xorAt = at + U32(b, at) + 2 * 4, andAt = xorAt + 32 * 4;
    ASSERT_EQ(andAt + 32 * 4, b.size());
    // A zero XOR bit with a set AND bit leaves the screen pixel as it is, so these two checks
    // together prove the cursor invisible.
    EXPECT_TRUE(std::all_of(b.begin() + static_cast<long>(xorAt), b.begin() + static_cast<long>(andAt), [](int v) { return v == 0x00; }));
    EXPECT_TRUE(std::all_of(b.begin() + static_cast<long>(andAt), b.end(), [](int v) { return v == 0xFF; }));
}

TEST(Icon, HoldsHerFaceAt32In16And256ColoursAndAt16In16Colours) {
    Bytes b = artgen::IconIco();
    ASSERT_GE(b.size(), 6u + 3 * 16);
    EXPECT_EQ(U16(b, 2), 1u);  // an icon
    ASSERT_EQ(U16(b, 4), 3u);
    const int sizes[3] = {32, 32, 16}, bits[3] = {4, 8, 4};
    for (int k = 0; k < 3; ++k) {
        size_t e = 6 + 16 * static_cast<size_t>(k);
        EXPECT_EQ(b[e], sizes[k]);
        EXPECT_EQ(b[e + 1], sizes[k]);
        // The count is a single byte, which cannot hold 256; 0 stands for it.
        EXPECT_EQ(b[e + 2], bits[k] == 4 ? 16 : 0);
        EXPECT_EQ(U16(b, e + 6), static_cast<unsigned>(bits[k]));
        std::uint32_t size = U32(b, e + 8), at = U32(b, e + 12);
        ASSERT_LE(at + size, b.size());
        EXPECT_EQ(S32(b, at + 4), sizes[k]);
        EXPECT_EQ(S32(b, at + 8), 2 * sizes[k]);
        EXPECT_EQ(U16(b, at + 14), static_cast<unsigned>(bits[k]));
        // Rows are padded to 32 bits: 16 pixels of 4 bits take 8 bytes, and their AND row takes 4
        // although 2 would do.
        const size_t n = sizes[k], xorStride = (n * bits[k] + 31) / 32 * 4, andStride = (n + 31) / 32 * 4;
        // Header, palette of 4-byte entries, then both masks. For the 16-pixel picture that is 40
        // + 64 + (8 + 4) * 16 = 296.
        ASSERT_EQ(size, 40 + (4u << bits[k]) + (xorStride + andStride) * n);
        // The AND mask: her face in the middle is opaque, the corners show the desktop.
        size_t andAt = at + 40 + (4u << bits[k]) + xorStride * n;
        // Rows are stored from the bottom up and the leftmost pixel is the highest bit of its
        // byte, hence both reversals.
        auto transparent = [&](size_t x, size_t y) {
            return (b[andAt + (n - 1 - y) * andStride + x / 8] >> (7 - x % 8)) & 1;
        };
        EXPECT_FALSE(transparent(n / 2, n / 2));
        EXPECT_TRUE(transparent(0, 0));
        EXPECT_TRUE(transparent(n - 1, 0));
    }
}

TEST(Icon, PngsForDesktopMenusHaveTheirSizes) {
    for (int size : artgen::kIconPngSizes) {
        Bytes b = artgen::IconPng(size);
        ASSERT_GT(b.size(), 33u);
        EXPECT_EQ(b[1], 'P');
        EXPECT_TRUE(Tag(b, 12, "IHDR"));
        // PNG stores its numbers with the high byte first, unlike the icon fields above, so the
        // bytes are joined by hand.
        EXPECT_EQ((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19], size);
        EXPECT_EQ((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23], size);
    }
}

// The Windows build cannot run artgen: it compiles the committed copies under res/.
TEST(Icon, CommittedIconAndCursorMatchTheGenerator) {
    const std::string source = CHIBI_SOURCE_DIR;
    EXPECT_TRUE(ReadFileBytes(source + "/res/chibisaver.ico") == artgen::IconIco())
        << "run: cmake --build BUILD --target regenerate-res";
    EXPECT_TRUE(ReadFileBytes(source + "/res/transparent.cur") == artgen::CursorCur())
        << "run: cmake --build BUILD --target regenerate-res";
}
