// Moves the screen's pixels (0x00RRGGBB) into an image of a window whose pixels have another
// format (depth 16, other channel orders): only the rectangles presented, a row at a time, with a
// routine picked once for the image's pixel size instead of a call per pixel.
#pragma once
#include "../../surface.h"
#include "../../win32/base.h"

#include <stdint.h>

struct _XImage;

class X11PixelConverter {
public:
    // For `image`, whose channels lie where `masks` (red, green, blue) say.
    X11PixelConverter(const _XImage* image, const unsigned long masks[3]);
    // Writes `rect` of `from` into the same place of `into`, the image given above.
    void Convert(const SurfaceView& from, _XImage* into, const RECT& rect) const;

private:
    using RowRoutine = void (*)(const X11PixelConverter&, const uint32_t* from, char* into, int count);
    static void Row565(const X11PixelConverter& c, const uint32_t* from, char* into, int count);
    static void Row16(const X11PixelConverter& c, const uint32_t* from, char* into, int count);
    static void Row24(const X11PixelConverter& c, const uint32_t* from, char* into, int count);
    static void Row32(const X11PixelConverter& c, const uint32_t* from, char* into, int count);
    uint32_t Pixel(uint32_t colour) const {
        return red_[colour >> 16 & 0xFF] | green_[colour >> 8 & 0xFF] | blue_[colour & 0xFF];
    }

    // Each channel's 8-bit value, scaled and placed in the image's pixel.
    uint32_t red_[256], green_[256], blue_[256];
    RowRoutine row_ = nullptr;  // null: the image's format has no routine here (Xlib's per pixel)
    int bytesPerPixel_ = 0;
};
