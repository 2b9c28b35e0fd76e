#include "x11_convert.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// An 8-bit channel value scaled to the width of `mask` and moved to its place.
uint32_t Place(uint32_t value, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    unsigned long v = bits >= 8 ? (unsigned long)value << (bits - 8) : value >> (8 - bits);
    return (uint32_t)((v << shift) & mask);
}
}  // namespace

X11PixelConverter::X11PixelConverter(const XImage* image, const unsigned long masks[3]) {
    for (uint32_t v = 0; v < 256; ++v) {
        red_[v] = Place(v, masks[0]);
        green_[v] = Place(v, masks[1]);
        blue_[v] = Place(v, masks[2]);
    }
    // The routines write the least significant byte first: the 16- and 32-bit ones as this
    // machine stores a word, so only where that is its order too.
    const uint16_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    if (image->byte_order != LSBFirst) return;
    switch (image->bits_per_pixel) {
    case 16:
        // The common 16-bit format by shifts alone, which the compiler turns into vector code.
        if (littleEndian)
            row_ = masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F ? &Row565 : &Row16, bytesPerPixel_ = 2;
        break;
    case 24: row_ = &Row24, bytesPerPixel_ = 3; break;
    case 32: if (littleEndian) row_ = &Row32, bytesPerPixel_ = 4; break;
    default: break;
    }
}

void X11PixelConverter::Row16(const X11PixelConverter& c, const uint32_t* from, char* into, int count) {
    auto* out = reinterpret_cast<uint16_t*>(into);
    for (int x = 0; x < count; ++x) out[x] = (uint16_t)c.Pixel(from[x]);
}

void X11PixelConverter::Row565(const X11PixelConverter&, const uint32_t* from, char* into, int count) {
    auto* out = reinterpret_cast<uint16_t*>(into);
    int x = 0;
#if defined(__SSE2__)
    // Eight pixels at a time. The pack saturates signed values, so each is moved into the signed
    // range first and back after.
    const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x07E0), blue = _mm_set1_epi32(0x001F);
    const __m128i bias = _mm_set1_epi32(0x8000), unbias = _mm_set1_epi16((short)0x8000);
    auto pixels = [&](const uint32_t* at) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), red),
                                                    _mm_and_si128(_mm_srli_epi32(p, 5), green)),
                                       _mm_and_si128(_mm_srli_epi32(p, 3), blue));
        return _mm_sub_epi32(v, bias);
    };
    for (; x + 8 <= count; x += 8) {
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(pixels(from + x), pixels(from + x + 4)), unbias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
    }
#endif
    for (; x < count; ++x) {
        const uint32_t c = from[x];
        out[x] = (uint16_t)((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
    }
}

void X11PixelConverter::Row24(const X11PixelConverter& c, const uint32_t* from, char* into, int count) {
    for (int x = 0; x < count; ++x, into += 3) {
        uint32_t p = c.Pixel(from[x]);
        into[0] = (char)(p & 0xFF), into[1] = (char)(p >> 8 & 0xFF), into[2] = (char)(p >> 16 & 0xFF);
    }
}

void X11PixelConverter::Row32(const X11PixelConverter& c, const uint32_t* from, char* into, int count) {
    for (int x = 0; x < count; ++x) {
        uint32_t p = c.Pixel(from[x]);
        memcpy(into + (size_t)x * 4, &p, 4);
    }
}

void X11PixelConverter::Convert(const SurfaceView& from, XImage* into, const RECT& r) const {
    const int count = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* source = from.Row(y) + r.left;
        if (row_) {
            row_(*this, source, into->data + (size_t)y * into->bytes_per_line + (size_t)r.left * bytesPerPixel_, count);
        } else {
            for (int x = 0; x < count; ++x) XPutPixel(into, r.left + x, y, Pixel(source[x]));
        }
    }
}
