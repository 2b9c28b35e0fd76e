// Pictures for the recorder: PNG frames out, a desktop picture (PNG or BMP) in. Pixels are
// 0x00RRGGBB, top row first. The PNG half is the build's own module (libpng on Linux); the BMP
// reader is plain C++.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Writes an 8-bit RGB PNG. False, with a message naming the file, when it cannot.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string* error);

// Reads a PNG or BMP file, told apart by their signatures.
bool ReadPicture(const std::string& path, Picture* picture, std::string* error);

// The format readers, on a whole file's bytes. `what` names the file in messages.
bool DecodePng(const std::vector<uint8_t>& bytes, const std::string& what, Picture* picture, std::string* error);
bool DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& what, Picture* picture, std::string* error);

// The largest picture accepted, in pixels per side.
constexpr int kMaxPictureSide = 16384;
