// The PNG half of the picture module, on Debian's libpng.
#include "PictureFiles.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

namespace {

// Lives in the calling function and is handed to libpng as its error pointer, so the text survives
// the jump.
struct PngError {
    std::string message;
};

// libpng requires that this handler does not return. It saves the message, then jumps to the
// setjmp of WritePng or DecodePng.
void OnError(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    e->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}
// Replaces the default handler, which would print warnings to stderr.
void OnWarning(png_structp, png_const_charp) {}

// A read position in a byte vector that it does not own; the vector must outlive the decoding.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy runs only when enough bytes remain. At position 96 of
    // 100, a request for 8 bytes ends here.
    if (r->at + length > r->bytes->size()) png_error(png, "truncated file");
    memcpy(out, r->bytes->data() + r->at, length);
    r->at += length;
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string* error) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    PngError e;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before setjmp, since a longjmp past a vector's lifetime would skip its destructor.
    std::vector<png_byte> row((size_t)width * 3);
    // Set before the jump point and read after it, so kept in memory across a longjmp.
    volatile bool ok = png && info;
    // setjmp returns 0 when first called and nonzero when OnError jumps back. Testing ok first
    // avoids touching a png that could not be created.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, f);
        // Recordings are many frames of flat art: fast compression is nearly as small.
        png_set_compression_level(png, 3);
        png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* in = pixels + (size_t)y * (size_t)width;
            for (int x = 0; x < width; ++x) {
                // Pixels are packed without padding: pixel 2 fills bytes 6 to 8.
                row[(size_t)x * 3] = (png_byte)(in[x] >> 16);
                row[(size_t)x * 3 + 1] = (png_byte)(in[x] >> 8);
                row[(size_t)x * 3 + 2] = (png_byte)in[x];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    // Success, failed creation and an error jump all arrive here, so the structures are released
    // in one place.
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    bool written = ok;
    // Buffered data may reach the disk only now, so a failed close means an incomplete file, which
    // is then removed.
    if (fclose(f) != 0) written = false;
    if (!written) {
        *error = "cannot write '" + path + "'" + (e.message.empty() ? std::string() : ": " + e.message);
        remove(path.c_str());
    }
    return written;
}

bool DecodePng(const std::vector<uint8_t>& bytes, const std::string& what, Picture* picture, std::string* error) {
    PngError e;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &e, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MemoryReader reader{&bytes, 0};
    // Everything that owns memory lives outside the jump, so an error longjmp leaks nothing.
    std::vector<png_byte> all;
    std::vector<png_bytep> rows;
    volatile bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_set_read_fn(png, &reader, ReadFromMemory);
        // A picture with a larger side is rejected while its header is read, before any buffer is
        // sized from it.
        png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
        png_read_info(png, info);
        // Everything becomes 8-bit RGB; alpha is dropped (a desktop has none).
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
        png_set_interlace_handling(png);
        // Applies the conversions requested above to the reported layout, so it must come after
        // them and before the row size is queried.
        png_read_update_info(png, info);
        const int width = (int)png_get_image_width(png, info);
        const int height = (int)png_get_image_height(png, info);
        // The buffer below allows exactly three bytes per pixel; a wider row would run into the
        // next one or past the end.
        if (png_get_rowbytes(png, info) != (size_t)width * 3) png_error(png, "unexpected pixel layout");
        all.resize((size_t)width * 3 * (size_t)height);
        rows.resize((size_t)height);
        // The row pointers point into one block, which must not be resized afterwards. Having all
        // rows at hand lets libpng fill an interlaced picture over several passes.
        for (int y = 0; y < height; ++y) rows[(size_t)y] = all.data() + (size_t)y * (size_t)width * 3;
        png_read_image(png, rows.data());
        // Reached only after the whole image was read, so a libpng error leaves the caller's
        // picture unchanged.
        picture->width = width;
        picture->height = height;
        picture->pixels.resize((size_t)width * (size_t)height);
        for (size_t i = 0; i < picture->pixels.size(); ++i)
            picture->pixels[i] = (uint32_t)all[i * 3] << 16 | (uint32_t)all[i * 3 + 1] << 8 | all[i * 3 + 2];
    }
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    const bool decoded = ok;
    // The general text covers failures without a message, such as a structure that could not be
    // created.
    if (!decoded) *error = "cannot read picture '" + what + "': " + (e.message.empty() ? "not a valid PNG" : e.message);
    return decoded;
}
