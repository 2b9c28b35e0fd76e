/*
 * Loads a picture file whole, tells PNG from BMP by its leading bytes and hands it to the matching
 * decoder. The BMP decoder here checks the header, size, colour table and pixel extent first, and
 * only then fills the picture with 0x00RRGGBB pixels, top row first. A failure returns false with
 * a message naming the file, and a refused BMP leaves the picture as it was.
 */
#include "PictureFiles.h"

#include "image/PackedBitmap.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

// Reads a little-endian number by starting at its highest byte: 36 04 00 00 in hex gives 0x436.
// The caller must make sure that the bytes exist.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + (size_t)i];
    return v;
}

}  // namespace

bool ReadPicture(const std::string& path, Picture* picture, std::string* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read picture '" + path + "': " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error, so the flag decides which it was, and it
    // must be read before the file is closed.
    bool readError = ferror(f) != 0;
    fclose(f);
    if (readError) {
        *error = "cannot read picture '" + path + "'";
        return false;
    }
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && memcmp(bytes.data(), png, 8) == 0) return DecodePng(bytes, path, picture, error);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes, path, picture, error);
    *error = "cannot read picture '" + path + "': neither a PNG nor a BMP file";
    return false;
}

bool DecodeBmp(const std::vector<uint8_t>& b, const std::string& what, Picture* picture, std::string* error) {
    auto fail = [&](const char* why) {
        *error = "cannot read picture '" + what + "': " + why;
        return false;
    };
    // The 14-byte file header and the smallest accepted info header must be present before any
    // field is read.
    if (b.size() < 14 + 40) return fail("truncated BMP header");
    const uint32_t offBits = Le(b, 10, 4);
    const PackedBitmap bitmap = PackedBitmap::InFileImage(b.data(), b.size());
    const BITMAPINFOHEADER& h = bitmap.Header();
    const uint32_t headerSize = h.biSize;
    // The sum is made in 64 bits, as a huge header size would wrap around in 32.
    if (headerSize < 40 || 14 + (uint64_t)headerSize > b.size()) return fail("unsupported BMP header");
    const int32_t width = h.biWidth;
    const int32_t rawHeight = h.biHeight;
    const int bpp = h.biBitCount;
    const uint32_t compression = h.biCompression;
    uint32_t colours = h.biClrUsed;
    const bool topDown = rawHeight < 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart. The
    // side limit below then refuses it.
    const int64_t height = topDown ? -(int64_t)rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return fail("unsupported BMP size");
    // BI_RGB, or BI_BITFIELDS with the usual masks of a 32-bit picture.
    if (!(compression == 0 || (compression == 3 && bpp == 32))) return fail("compressed BMP files are not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return fail("unsupported BMP bit depth");
    // Zero stands for a full table, and larger counts are cut to it: 16 entries at 4 bits.
    if (bpp <= 8 && (colours == 0 || colours > (1u << bpp))) colours = 1u << bpp;
    const uint64_t table = 14 + (uint64_t)headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
    if (bpp <= 8 && table + colours * 4ull > b.size()) return fail("truncated colour table");
    const uint64_t stride = (uint64_t)bitmap.RowSize();
    if ((uint64_t)offBits + stride * (uint64_t)height > b.size()) return fail("truncated pixel data");

    picture->width = width;
    picture->height = (int)height;
    picture->pixels.assign((size_t)width * (size_t)height, 0);
    for (int64_t y = 0; y < height; ++y) {
        // A positive height means that rows are stored bottom first: with height 3, output row 0
        // comes from stored row 2.
        const uint8_t* row = b.data() + offBits + stride * (uint64_t)(topDown ? y : height - 1 - y);
        uint32_t* out = picture->pixels.data() + (size_t)y * (size_t)width;
        for (int x = 0; x < width; ++x) {
            uint32_t v;
            if (bpp == 24 || bpp == 32) {
                // Bytes are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                const uint8_t* p = row + (size_t)x * (size_t)(bpp / 8);
                v = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
            } else {
                // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1
                // shifted by 5; at 4 bits, even x takes the upper half.
                uint32_t index = bpp == 8   ? row[x]
                                 : bpp == 4 ? (uint32_t)(row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                            : (uint32_t)(row[x / 8] >> (7 - x % 8)) & 1;
                // A short table may have fewer entries than the pixel bits can name, and only
                // those entries were checked against the file size.
                if (index >= colours) index = 0;
                const uint8_t* c = b.data() + table + index * 4;
                v = (uint32_t)c[2] << 16 | (uint32_t)c[1] << 8 | c[0];
            }
            out[x] = v;
        }
    }
    return true;
}
