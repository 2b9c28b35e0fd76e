// Reading PNG pictures, through libpng.
#include "PngSheet.h"

#include <png.h>
#include <string.h>

// Reads a PNG through libpng's simplified interface: the header first, to check the size and note
// transparency, then the pixels, converted to four bytes each. A failure after the size check can
// leave the outputs partly set.
bool ReadRgbaPng(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height, bool* hasAlpha,
                 std::string* error) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = png.message[0] ? png.message : "not a PNG file";
        png_image_free(&png);
        return false;
    }
    if (png.width == 0 || png.height == 0 || png.width > 32768 || png.height > 32768) {
        *error = "unsupported PNG size";
        png_image_free(&png);
        return false;
    }
    // The simplified reader reports a tRNS chunk as an alpha channel too.
    *hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // Asks libpng to convert any PNG to 8-bit RGBA. It overwrites the file's own format, so
    // hasAlpha has to be read before it.
    png.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, rgba->data(), 0, nullptr)) {
        *error = png.message[0] ? png.message : "damaged PNG file";
        png_image_free(&png);
        return false;
    }
    *width = (int)png.width;
    *height = (int)png.height;
    png_image_free(&png);
    return true;
}
