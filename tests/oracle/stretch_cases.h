// The stretch-blit cases shared by the Windows oracle program and the Linux tests: plain data and
// plain C++ only, so that both builds compile it unchanged.
#pragma once
#include <stdint.h>

#include <vector>

namespace stretch_cases {

// The oracle uses these values as indexes into its array of SRCCOPY, SRCPAINT and SRCAND, so the
// order here must match that array.
enum Rop { Copy, Paint, And };

// The rows of Cases fill these fields by position, so a field added or moved here shifts the
// meaning of the rows. The name is printed in front of a | separator and should not contain one.
struct Case {
    const char* name;
    int dx, dy, dw, dh;  // destination rectangle
    // A negative width or height runs backwards from the start: sx 19 with sw -20 names columns 19
    // down to 0. The rectangle may reach outside the bitmap, as several cases do on purpose.
    int sx, sy, sw, sh;  // source rectangle
    int bpp;             // 1, 4, 8 or 24
    Rop rop;
    int bmWidth, bmHeight;  // the source bitmap; a negative height is stored top-down
};

// The destination: a 32-bit surface of this size, filled with DestinationPattern first.
constexpr int kDestWidth = 100;
// The clipping cases are placed against these limits: "clip right" starts at column 90 with width
// 40, so 30 of its columns fall outside. Another size would change both what such cases test and
// the hashes.
constexpr int kDestHeight = 90;

// The table is built on the first call and shared by later ones, so the reference stays valid
// until the program ends. A row's position is the number that "dump N" takes; inserting a row in
// the middle renumbers those after it.
inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"identity", 5, 5, 20, 15, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"sub rectangle", 3, 4, 9, 6, 4, 3, 9, 6, 24, Copy, 20, 15},
        {"enlarge x3", 0, 0, 60, 45, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"enlarge x8", 1, 2, 56, 80, 2, 3, 7, 10, 24, Copy, 20, 15},
        {"enlarge x2 y3", 4, 4, 40, 45, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"enlarge odd 7x5 to 23x17", 2, 3, 23, 17, 0, 0, 7, 5, 24, Copy, 7, 5},
        {"enlarge odd 5x3 to 31x29", 2, 3, 31, 29, 1, 1, 5, 3, 24, Copy, 7, 5},
        {"shrink 20x15 to 7x5", 2, 3, 7, 5, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"shrink 33x17 to 10x9", 2, 3, 10, 9, 0, 0, 33, 17, 24, Copy, 33, 17},
        {"shrink x2", 2, 3, 16, 8, 0, 0, 33, 17, 24, Copy, 33, 17},
        {"mixed 20x15 to 50x6", 2, 3, 50, 6, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"mirror x1", 5, 5, 20, 15, 19, 0, -20, 15, 24, Copy, 20, 15},
        {"mirror x3", 5, 5, 60, 45, 19, 0, -20, 15, 24, Copy, 20, 15},
        {"mirror part", 5, 5, 24, 10, 10, 2, -8, 5, 24, Copy, 20, 15},
        {"mirror shrink", 5, 5, 7, 5, 19, 0, -20, 15, 24, Copy, 20, 15},
        {"mirror odd enlarge", 5, 5, 23, 17, 6, 0, -7, 5, 24, Copy, 7, 5},
        {"clip left", -10, 5, 40, 30, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"clip top", 5, -7, 40, 30, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"clip right", 90, 5, 40, 30, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"clip bottom", 5, 80, 40, 30, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"clip all edges", -7, -9, 120, 110, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"clip left odd", -5, 5, 23, 17, 0, 0, 7, 5, 24, Copy, 7, 5},
        {"clip mirror left", -11, 5, 60, 45, 19, 0, -20, 15, 24, Copy, 20, 15},
        {"clip mirror right", 70, 50, 60, 45, 19, 0, -20, 15, 24, Copy, 20, 15},
        {"source left outside", 5, 5, 40, 30, -3, 0, 20, 15, 24, Copy, 20, 15},
        {"source bottom outside", 5, 5, 40, 30, 0, -2, 20, 15, 24, Copy, 20, 15},
        {"source right outside", 5, 5, 40, 30, 15, 0, 10, 15, 24, Copy, 20, 15},
        {"source top outside", 5, 5, 40, 30, 0, 10, 20, 10, 24, Copy, 20, 15},
        {"source all outside", 5, 5, 40, 30, 30, 20, 20, 10, 24, Copy, 20, 15},
        {"source outside shrink", 5, 5, 10, 8, -4, -3, 20, 15, 24, Copy, 20, 15},
        {"mirror source right outside", 5, 5, 30, 30, 25, 0, -10, 15, 24, Copy, 20, 15},
        {"mirror source left outside", 5, 5, 30, 30, 3, 0, -10, 15, 24, Copy, 20, 15},
        {"paint 24", 5, 5, 60, 45, 0, 0, 20, 15, 24, Paint, 20, 15},
        {"and 24", 5, 5, 60, 45, 0, 0, 20, 15, 24, And, 20, 15},
        {"paint clipped mirrored", -9, 60, 60, 45, 19, 0, -20, 15, 24, Paint, 20, 15},
        {"and odd", 5, 5, 23, 17, 0, 0, 7, 5, 24, And, 7, 5},
        {"1bpp identity", 5, 5, 13, 7, 0, 0, 13, 7, 1, Copy, 13, 7},
        {"1bpp x3", 5, 5, 39, 21, 0, 0, 13, 7, 1, Copy, 13, 7},
        {"1bpp mirror", 5, 5, 26, 14, 12, 0, -13, 7, 1, Copy, 13, 7},
        {"1bpp paint", 5, 5, 26, 14, 0, 0, 13, 7, 1, Paint, 13, 7},
        {"1bpp and odd", 5, 5, 29, 9, 1, 1, 11, 5, 1, And, 13, 7},
        {"1bpp wide", 3, 3, 70, 10, 0, 0, 35, 5, 1, Copy, 37, 5},
        {"4bpp identity", 5, 5, 13, 7, 0, 0, 13, 7, 4, Copy, 13, 7},
        {"4bpp x3", 5, 5, 39, 21, 0, 0, 13, 7, 4, Copy, 13, 7},
        {"4bpp mirror", 5, 5, 26, 14, 12, 0, -13, 7, 4, Copy, 13, 7},
        {"4bpp and", 5, 5, 26, 14, 1, 0, 12, 7, 4, And, 13, 7},
        {"4bpp shrink", 5, 5, 6, 4, 0, 0, 13, 7, 4, Copy, 13, 7},
        {"8bpp identity", 5, 5, 13, 7, 0, 0, 13, 7, 8, Copy, 13, 7},
        {"8bpp x2", 5, 5, 26, 14, 0, 0, 13, 7, 8, Copy, 13, 7},
        {"8bpp mirror odd", 5, 5, 27, 15, 12, 0, -13, 7, 8, Copy, 13, 7},
        {"8bpp paint", 5, 5, 26, 14, 0, 0, 13, 7, 8, Paint, 13, 7},
        {"sheet row 0 x2 paint", 10, 5, 64, 80, 0, 457, 32, 40, 8, Paint, 256, 483},
        {"sheet row 0 x2 and", 10, 5, 64, 80, 0, 457, 32, 40, 8, And, 256, 483},
        {"sheet row 6 mirror 119 x2 and", 10, 5, 80, 80, 119, 217, -40, 40, 8, And, 256, 483},
        {"sheet row 1 mirror 255 x2 paint", 10, 5, 64, 80, 255, 417, -32, 40, 8, Paint, 256, 483},
        {"sheet row 11 x1", 10, 5, 32, 40, 64, 0, 32, 40, 8, Copy, 256, 483},
        {"sheet row 11 x3 clipped", 60, 40, 96, 120, 64, 0, 32, 40, 8, And, 256, 483},
        {"sheet mirror 39 clipped top left x3", -50, -70, 120, 120, 39, 217, -40, 40, 8, Paint, 256, 483},
        {"top-down identity", 5, 5, 20, 15, 0, 0, 20, 15, 24, Copy, 20, -15},
        {"top-down sub x3", 5, 5, 27, 30, 2, 3, 9, 10, 24, Copy, 20, -15},
        {"top-down 8bpp mirror", 5, 5, 26, 14, 12, 0, -13, 7, 8, Copy, 13, -7},
        {"top-down shrink", 5, 5, 10, 8, -4, -3, 20, 15, 24, Copy, 20, -15},
        {"top-down enlarge 2 to 3", 5, 5, 30, 30, 0, 0, 20, 10, 24, Copy, 20, -15},
        {"enlarge 2 to 3", 5, 5, 30, 30, 0, 0, 20, 10, 24, Copy, 20, 15},
        {"mirror shrink 33 to 10", 5, 5, 10, 9, 32, 0, -33, 17, 24, Copy, 33, 17},
        {"mirror enlarge 2 to 3", 5, 5, 30, 3, 19, 0, -20, 2, 24, Copy, 20, 15},
        {"shrink clipped left", -3, 5, 10, 9, 0, 0, 33, 17, 24, Copy, 33, 17},
        {"shrink clipped bottom right", 95, 85, 10, 9, 0, 0, 33, 17, 24, And, 33, 17},
        {"mirror shrink clipped left", -4, 5, 10, 9, 32, 0, -33, 17, 8, Paint, 33, 17},
        {"destination mirrored", 40, 5, -20, 15, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"destination mirrored x2", 60, 5, -40, 30, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"destination flipped", 5, 40, 20, -15, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"source flipped", 5, 5, 20, 15, 0, 14, 20, -15, 24, Copy, 20, 15},
        {"source and destination mirrored", 40, 5, -20, 15, 19, 0, -20, 15, 24, Copy, 20, 15},
        {"destination outside", 100, 5, 20, 15, 0, 0, 20, 15, 24, Copy, 20, 15},
        {"destination empty", 5, 5, 0, 15, 0, 0, 20, 15, 24, Copy, 20, 15},
    };
    return cases;
}

// Gives the pixel a colour that depends on its place, so a pixel left alone can be told from a
// drawn one. No two places on the 100 by 90 surface give the same sum before the multiplication.
// The product wraps modulo 2^32, which is well defined for unsigned values and so equal in both
// builds. At (0, 0) the result is 0x538453; the top byte is zero.
inline uint32_t DestinationPattern(int x, int y) {
    uint32_t v = (uint32_t)(x * 37 + y * 101 + 7) * 2654435761u;
    return (v >> 8) & 0xFFFFFF;
}

// The source bitmap of a case as a packed DIB: info header (40 bytes), colour table, pixel rows.
// 24-bit pixels encode their own position; paletted ones use a table of distinct colours.
inline std::vector<uint8_t> MakeDib(const Case& c) {
    // Sizes use the height without its sign; the sign itself goes into the header further down.
    int w = c.bmWidth, h = c.bmHeight < 0 ? -c.bmHeight : c.bmHeight;
    // Gives 2, 16 or 256 table entries. The oracle repeats this formula to find the first pixel at
    // 40 + colours * 4, so both must change together.
    int colours = c.bpp == 24 ? 0 : 1 << c.bpp;
    // DIB rows are padded to a multiple of four bytes. A 24-bit row of 7 pixels has 21 bytes and
    // takes (168 + 31) / 32 * 4 = 24; a 1-bit row of 13 pixels takes 4.
    int stride = ((w * c.bpp + 31) / 32) * 4;
    // The zero fill is needed: header fields not set below stay 0, which includes the compression
    // field (uncompressed), and the 4-bit and 1-bit pixels are combined into their bytes with |=.
    std::vector<uint8_t> dib(40 + colours * 4 + (size_t)stride * h, 0);
    // Writes the low byte first, as the format requires, whatever the byte order or alignment of
    // the machine.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + i] = (uint8_t)(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, (uint32_t)w);
    // The sign survives the cast: -15 is stored as 0xFFFFFFF1, which marks the rows as top-down.
    put32(8, (uint32_t)c.bmHeight);
    // The plane count and the bit depth are 16-bit fields whose values fit in the low byte; the
    // high byte is already zero.
    dib[12] = 1;
    dib[14] = (uint8_t)c.bpp;
    put32(32, (uint32_t)colours);
    for (int i = 0; i < colours; ++i) {
        // The shift leaves 24 bits, stored as blue, green, red and a zero byte. Entry 0 becomes
        // 0xCCF948.
        uint32_t v = ((uint32_t)(i * 97 + 13) * 2246822519u) >> 8;
        // The two colours of a 1-bit bitmap have different values in each channel, so swapped
        // channels or swapped entries would change the result.
        if (c.bpp == 1) v = i ? 0x00F0B050u : 0x00204080u;
        put32(40 + i * 4, v & 0xFFFFFF);
    }
    uint8_t* pixels = dib.data() + 40 + colours * 4;
    for (int y = 0; y < h; ++y) {          // y counted from the top of the picture
        // Bottom-up bitmaps store the last picture row first. With height 15, picture row 0 goes
        // to memory row 14, and with height -15 to memory row 0, so both describe the same
        // picture.
        int memRow = c.bmHeight < 0 ? y : h - 1 - y;
        uint8_t* row = pixels + (size_t)memRow * stride;
        for (int x = 0; x < w; ++x) {
            // The mask keeps the index inside the colour table. At 4 bits, x = 5 and y = 1 give 15
            // + 7 + 0 = 22, and 22 & 15 = 6. The 24-bit branch does not use the index.
            int index = (x * 3 + y * 7 + (x * y) % 5) & ((1 << (c.bpp == 24 ? 8 : c.bpp)) - 1);
            switch (c.bpp) {
            case 24:
                // Blue holds the column and green the row, so a wrong pixel in a dump of a Copy
                // case tells where it was taken from: (19, 14) is stored as 0x800E13. Red carries
                // the bits above 255 and has its top bit set.
                row[x * 3] = (uint8_t)x;
                row[x * 3 + 1] = (uint8_t)y;
                row[x * 3 + 2] = (uint8_t)(0x80 | ((x >> 8) << 4) | (y >> 8));
                break;
            case 8:
                row[x] = (uint8_t)index;
                break;
            case 4:
                // The left pixel of a pair goes into the high half of the byte. In row 0, pixels 4
                // and 5 have indexes 12 and 15 and make byte 2 equal to 0xCF.
                row[x / 2] |= (uint8_t)(x % 2 ? index : index << 4);
                break;
            case 1:
                // The leftmost pixel is the highest bit, so pixel 9 is bit 6 of byte 1.
                row[x / 8] |= (uint8_t)(index << (7 - x % 8));
                break;
            }
        }
    }
    return dib;
}

// A 32-bit FNV-1a hash over three bytes per pixel, blue first. It depends on pixel order, and
// count is in pixels, not bytes. With a count of 0 it returns the starting value.
inline uint32_t Hash(const uint32_t* pixels, int count) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < count; ++i) {
        // The unused top byte of a 32-bit pixel is dropped, so whatever a drawing call leaves
        // there does not affect the comparison.
        uint32_t p = pixels[i] & 0xFFFFFF;
        for (int b = 0; b < 3; ++b) h = (h ^ ((p >> (8 * b)) & 0xFF)) * 16777619u;
    }
    return h;
}

}  // namespace stretch_cases
