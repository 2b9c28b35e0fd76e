// Readers for the artwork's files, written from the formats' layouts (not from artgen's writers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arttest {

using Bytes = std::vector<std::uint8_t>;

// Fields are put together low byte first and read through at(), so an offset past the end throws.
// ReadSheet uses these readers to split a BMP into a colour table and one table index per pixel,
// and Sheet::at goes through both to give a pixel's colour.
inline unsigned U16(const Bytes& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline std::uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16); }
inline std::int32_t S32(const Bytes& b, size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

struct Colour {
    int r, g, b;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator<(const Colour& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

// An 8-bit BMP, rows top first.
struct Sheet {
    int width = 0, height = 0, bits = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<Colour> table;
    std::vector<std::uint8_t> index;
    // The bound check is on the flat index, so x must stay below width: x equal to width gives the
    // next row's first pixel.
    Colour at(int x, int y) const { return table.at(index.at(static_cast<size_t>(y * width + x))); }
};

inline Sheet ReadSheet(const Bytes& b) {
    Sheet s;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return s;
    std::uint32_t offset = U32(b, 10), headerSize = U32(b, 14);
    s.width = S32(b, 18);
    s.height = S32(b, 22);
    s.bits = static_cast<int>(U16(b, 28));
    s.coloursUsed = U32(b, 46);
    // A picture refused here keeps its dimensions but has an empty table and index; a top-down
    // BMP, whose height is negative, is one of them.
    if (s.bits != 8 || s.width <= 0 || s.height <= 0) return s;
    // Zero in the header stands for a full table of 256.
    size_t entries = s.coloursUsed ? s.coloursUsed : 256;
    for (size_t i = 0; i < entries; ++i) {
        size_t at = 14 + headerSize + 4 * i;
        s.table.push_back({b.at(at + 2), b.at(at + 1), b.at(at)});
    }
    // Stored rows are padded to four bytes, so a width of 5 has a stride of 8; they run bottom
    // first, hence the flipped y below.
    size_t stride = (static_cast<size_t>(s.width) + 3) / 4 * 4;
    s.index.resize(static_cast<size_t>(s.width * s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.index[static_cast<size_t>(y * s.width + x)] =
                b.at(offset + static_cast<size_t>(s.height - 1 - y) * stride + static_cast<size_t>(x));
    return s;
}

Bytes ReadFileBytes(const std::string& path);

}  // namespace arttest
