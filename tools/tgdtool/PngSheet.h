// Sheets from a PNG drawn with transparency: the image sheet (its colours inside the outline,
// white outside) and the mask sheet (white inside, black outside).
#pragma once
#include "SheetImage.h"

// The saver's sheet: twelve rows of 40 lines from line 3, 256 pixels wide (see the README).
constexpr int kSheetWidth = 256;
constexpr int kSheetHeight = 483;

struct PngSheetResult {
    SheetImage image;
    SheetImage mask;
    size_t sourceColours = 0;  // distinct colours inside the outline
    bool quantized = false;    // more than the table holds: reduced by median cut
    bool hasAlpha = false;     // the PNG carries transparency (an alpha channel or a tRNS chunk)
    bool anyOutside = false;   // some pixel is transparent enough to be background
};

// A PNG file's pixels as RGBA bytes, top row first, and whether the file carries transparency.
bool ReadRgbaPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height, bool* hasAlpha,
                 std::string* error);

bool ReadPngSheet(const std::string& path, PngSheetResult* result, std::string* error);
