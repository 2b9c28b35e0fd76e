// Builds without a PNG library (the Windows build): pack-png says so instead.
#include "PngSheet.h"

bool ReadRgbaPng(const std::string&, std::vector<uint8_t>*, int*, int*, bool*, std::string* error) {
    *error = "this build of tgdtool cannot read PNG pictures; save the sheet as an 8-bit BMP and use 'tgdtool pack'";
    return false;
}
