// Sheets from a PNG drawn with transparency: the image sheet (its colours inside the outline,
// white outside) and the mask sheet (white inside, black outside).
#pragma once
#include "SheetImage.h"

struct PngSheetResult {
    SheetImage image;
    SheetImage mask;
    size_t sourceColours = 0;  // distinct colours inside the outline
    bool quantized = false;    // more than the table holds: reduced by median cut
};

// A PNG file's pixels as RGBA bytes, top row first.
bool ReadRgbaPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height, std::string* error);

bool ReadPngSheet(const std::string& path, PngSheetResult* result, std::string* error);
