// An 8-bit sheet in memory, and the BMP files tgdtool reads and writes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

struct SheetImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> colours;     // at most 256
    std::vector<uint8_t> pixels;  // colour indices, top row first, width × height
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
};

// Reads a BMP file of 1, 4, 8, 24 or 32 bits per pixel, uncompressed, into an 8-bit sheet. A
// true-colour file is accepted when it holds at most 256 colours. False with the reason in
// `error` otherwise.
bool ReadBmpFile(const std::vector<uint8_t>& file, SheetImage* sheet, std::string* error);

// The BMP file image the saver expects: 14-byte file header, 40-byte info header, a 256-entry
// colour table (unused entries black), 8-bit rows bottom row first.
std::vector<uint8_t> BuildBmpImage(const SheetImage& sheet);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

struct OutputFile {
    std::string path;
    const std::vector<uint8_t>* bytes;
};
// Writes every file or none: each goes to a temporary file beside its target first, and only
// when all of them are written are they renamed into place, so a failed write leaves no torn
// file and no half of a pair. On failure `failed` names the file that could not be written.
bool WriteWholeFiles(const std::vector<OutputFile>& files, std::string* failed, std::string* error);
