// The file formats the artwork ships in, written byte by byte (little-endian throughout).
#pragma once

#include "Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit BMP with a 256-entry colour table; pixels[] are indices, top row first.
Bytes EncodeBmp8(int width, int height, const std::vector<std::uint8_t>& pixels, const std::vector<Rgb>& table);

struct Rgba {
    std::uint8_t r, g, b, a;
};

// A truecolour PNG with alpha, top row first.
Bytes EncodePng(int width, int height, const std::vector<Rgba>& pixels);

// One picture of an icon: indices into its own colour table (16 or 256 entries); index
// transparent is left out through the AND mask.
struct IconImage {
    int size;
    int bits;  // 4 or 8
    std::vector<std::uint8_t> pixels;
    std::vector<Rgb> table;
    std::vector<bool> transparent;
};

Bytes EncodeIco(const std::vector<IconImage>& images);

// A 32 x 32 monochrome cursor that shows nothing: AND mask all ones, XOR mask all zeros.
Bytes EncodeBlankCursor(int hotX, int hotY);

// 16-bit PCM, mono.
Bytes EncodeWav(const std::vector<std::int16_t>& samples, int rate);

// Writes the whole file or reports why not (false, with errno's message in error).
bool SaveFile(const std::string& path, const Bytes& data, std::string& error);

}  // namespace artgen
