// The nearest-colour lookup against the platform's own answers: the table below is the output of
// tests/oracle/palette_oracle.cpp built for Windows and run under Wine.
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The LOGPALETTE handed to CreatePalette is a header with its entries running on behind it, so it
// is laid out in a byte buffer. The buffer has room for 256 entries beyond the one LOGPALETTE
// declares, so rgb must not hold more than 257 colours.
HPALETTE MakePalette(const std::vector<std::array<BYTE, 3>>& rgb) {
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    LOGPALETTE* lp = (LOGPALETTE*)storage.data();
    lp->palVersion = 0x300;
    lp->palNumEntries = (WORD)rgb.size();
    for (size_t i = 0; i < rgb.size(); ++i) lp->palPalEntry[i] = {rgb[i][0], rgb[i][1], rgb[i][2], 0};
    return CreatePalette(lp);
}

// Each index is written with a space before it, so an expected string starts with a space too.
std::string Lookups(HPALETTE p, const std::vector<std::array<BYTE, 3>>& colours) {
    std::string out;
    for (auto& c : colours) out += " " + std::to_string(GetNearestPaletteIndex(p, RGB(c[0], c[1], c[2])));
    return out;
}

// Shared by every call of Next, so the values depend on how many were drawn before.
unsigned state = 12345;
// Unsigned arithmetic wraps at 32 bits, and bits 16 to 23 of the new state are the result: the
// first call leaves 3554416254 in state and gives 220.
BYTE Next() {
    state = state * 1103515245u + 12345u;
    return (BYTE)(state >> 16);
}

const char* kRandom =
    " 204 227 17 190 36 136 94 46 222 126 96 178 72 188 86 76 6 242 94 185 253 93 117 5 111 254 165 110 122 94 37 "
    "17 243 236 210 50 232 10 11 65 233 215 9 203 38 88 222 243 42 233 101 239 160 100 167 29 161 185 105 171 108 "
    "35 213 211 12 37 121 69 99 198 234 198 61 54 86 234 147 132 10 30 50 16 228 34 37 115 180 227 164 84 254 102 "
    "198 193 23 135 129 62 182 93 137 123 120 161 68 65 90 222 160 87 80 181 140 177 62 4 123 202 205 162 255 129 "
    "137 188 88 222 238 62 16 36 39 226 218 252 158 24 100 186 7 39 78 34 55 216 132 152 10 60 121 172 175 87 93 "
    "135 73 32 26 86 141 78 170 159 111 255 162 102 231 163 133 205 23 205 122 5 62 155 100 4 52 98 119 14 233 220 "
    "251 105 218 176 29 78 122 128 48 253 96 236 167 87 213 134";

}  // namespace

TEST(NearestColour, SquaredDistanceAndTheFirstOfEquallyNearEntries) {
    HPALETTE small = MakePalette({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {4, 4, 0}, {0, 0, 6}, {10, 0, 0},
                                  {255, 255, 255}, {128, 128, 128}, {0, 0, 0}, {3, 3, 3}, {200, 100, 50}});
    // (5, 0, 0) is 25 away from entries 0 and 1 but 1 + 16 = 17 from entry 4. (64, 64, 64) goes to
    // the red entry 1 at 11108, ahead of entry 10 at 11163 and the grey entry 8 at 12288.
    EXPECT_EQ(Lookups(small, {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}, {10, 0, 0}, {2, 2, 2}, {1, 1, 0}, {2, 2, 3},
                              {5, 5, 0}, {7, 7, 7}, {64, 64, 64}, {192, 192, 192}, {191, 191, 191}, {200, 100, 50},
                              {255, 0, 0}, {0, 0, 255}, {128, 0, 128}, {5, 5, 5}}),
              " 0 4 4 5 1 10 0 10 4 10 1 7 8 11 11 8 8 10");

    HPALETTE pair = MakePalette({{10, 0, 0}, {0, 0, 0}, {0, 10, 0}, {0, 0, 0}});
    // (5, 5, 0) is 50 away from all four entries, so index 0 wins; black is in the palette twice
    // and gives 1, not 3.
    EXPECT_EQ(Lookups(pair, {{5, 0, 0}, {0, 5, 0}, {0, 0, 0}, {5, 5, 0}, {0, 0, 9}}), " 0 1 1 0 1");

    // Tells squared distance from a plain sum of differences: from black, entry 0 is 36 against 32
    // for entry 1, while the sums, 6 against 8, would choose entry 0.
    HPALETTE measure = MakePalette({{0, 0, 6}, {4, 4, 0}, {9, 0, 0}, {0, 8, 0}});
    EXPECT_EQ(Lookups(measure, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, 3, 3}}), " 1 1 1 0 1");
}

TEST(NearestColour, FullRandomPaletteAndTheHighByteIgnored) {
    std::vector<std::array<BYTE, 3>> entries(256);
    // The palette must be drawn before the colours, red first in each, or kRandom no longer
    // matches; a braced list evaluates its calls left to right.
    for (auto& e : entries) e = {Next(), Next(), Next()};
    HPALETTE p = MakePalette(entries);
    std::vector<std::array<BYTE, 3>> colours(200);
    for (auto& c : colours) c = {Next(), Next(), Next()};
    EXPECT_EQ(Lookups(p, colours), kRandom);
    // A high byte of 1 marks a palette index in a COLORREF, yet the answer is not 5: the low bytes
    // are looked up as the colour (5, 0, 0).
    EXPECT_EQ(GetNearestPaletteIndex(p, 0x01000005), 239u);
    EXPECT_EQ(GetNearestPaletteIndex(p, 0x02FFFFFF), 47u);
}

TEST(NearestColour, EmptyPaletteAnswersZero) {
    LOGPALETTE lp = {0x300, 0, {}};
    HPALETTE empty = CreatePalette(&lp);
    ASSERT_NE(empty, nullptr);
    // Starts non-zero so that the zero read back must have been written by GetObjectA, which
    // stores a 2-byte count even when offered 4 bytes.
    DWORD count = 0xAAAA;
    EXPECT_EQ(GetObjectA(empty, 4, &count), 2);
    EXPECT_EQ(count & 0xFFFF, 0u);
    EXPECT_EQ(GetNearestPaletteIndex(empty, 0), 0u);
}

TEST(NearestColour, TrueColourDisplayHasNoSystemPalette) {
    HDC dc = CreateCompatibleDC(nullptr);
    PALETTEENTRY entries[256];
    // NUMCOLORS is -1 on a device with more than 8 bits per pixel.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 256, entries), 0u);
    DeleteDC(dc);
}
