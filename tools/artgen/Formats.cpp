/*
 * Builds whole files in memory from pixels, colour tables and samples, with writing to disk as a
 * separate last step. The encoders append fields in file order through small little-endian
 * writers; PNG alone stores its integers big-endian and goes through its own chunk writer. BMP,
 * icon and cursor share one info header and one colour-table writer. Callers must supply pixel
 * arrays of at least width times height entries.
 */
#include "Formats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace artgen {

namespace {

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutBE32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>((v >> s) & 0xFF));
}

// A positive height means the rows follow bottom first. Icons and cursors pass twice the picture's
// height, because the XOR and AND masks are counted together. A colour count of 0 stands for the
// full 2^bits entries.
void PutInfoHeader(Bytes& b, int width, int height, int bits, std::uint32_t imageBytes, std::uint32_t colours) {
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(bits));
    Put32(b, 0);  // BI_RGB
    Put32(b, imageBytes);
    Put32(b, 2835);  // 72 dpi
    Put32(b, 2835);
    Put32(b, colours);
    Put32(b, 0);
}

// Entries go out as blue, green, red and a zero byte. A short table is padded with black, because
// the pixel data is expected right after the full number of entries.
void PutTable(Bytes& b, const std::vector<Rgb>& table, size_t entries) {
    for (size_t i = 0; i < entries; ++i) {
        Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
        b.push_back(c.b), b.push_back(c.g), b.push_back(c.r), b.push_back(0);
    }
}

// Bytes per row, rounded up to a multiple of four as these bitmaps require: 33 pixels at 8 bits
// give (264 + 31) / 32 = 9 words, so 36 bytes.
int Stride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

std::uint32_t Crc32(const std::uint8_t* p, size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data, so the two are joined
// before the CRC is taken.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBE32(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(body.data(), body.size()));
}

}  // namespace

Bytes EncodeBmp8(int width, int height, const std::vector<std::uint8_t>& pixels, const std::vector<Rgb>& table) {
    const int stride = Stride(width, 8);
    const std::uint32_t image = static_cast<std::uint32_t>(stride * height);
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    Bytes b;
    b.push_back('B'), b.push_back('M');
    Put32(b, offset + image);
    Put32(b, 0);
    Put32(b, offset);
    PutInfoHeader(b, width, height, 8, image, 256);
    PutTable(b, table, 256);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) b.push_back(pixels[static_cast<size_t>(y * width + x)]);
        for (int x = width; x < stride; ++x) b.push_back(0);
    }
    return b;
}

Bytes EncodePng(int width, int height, const std::vector<Rgba>& pixels) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Rgba& p = pixels[static_cast<size_t>(y * width + x)];
            raw.push_back(p.r), raw.push_back(p.g), raw.push_back(p.b), raw.push_back(p.a);
        }
    }
    // size goes in as the worst-case capacity and comes back as the length used, hence the resize
    // below. A zlib failure yields an empty result.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(size);
    if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    z.resize(size);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, static_cast<std::uint32_t>(width));
    PutBE32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.push_back(8), ihdr.push_back(6), ihdr.push_back(0), ihdr.push_back(0), ihdr.push_back(0);
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

Bytes EncodeIco(const std::vector<IconImage>& images) {
    // The bodies are built first because each directory entry needs its picture's length and
    // offset.
    std::vector<Bytes> bodies;
    for (const IconImage& im : images) {
        Bytes b;
        const int xorStride = Stride(im.size, im.bits), andStride = Stride(im.size, 1);
        const size_t entries = static_cast<size_t>(1) << im.bits;
        PutInfoHeader(b, im.size, im.size * 2, im.bits,
                      static_cast<std::uint32_t>((xorStride + andStride) * im.size), 0);
        PutTable(b, im.table, entries);
        for (int y = im.size - 1; y >= 0; --y) {
            Bytes row(static_cast<size_t>(xorStride), 0);
            for (int x = 0; x < im.size; ++x) {
                size_t i = static_cast<size_t>(y * im.size + x);
                // A transparent pixel is stored as index 0; if that entry is black, the XOR step
                // leaves the background kept by the AND mask unchanged.
                std::uint8_t v = im.transparent[i] ? 0 : im.pixels[i];
                // At 4 bits the left pixel of a pair takes the high half: indices 3 and 10 become
                // 0x3A.
                if (im.bits == 8) row[static_cast<size_t>(x)] = v;
                else row[static_cast<size_t>(x / 2)] |= static_cast<std::uint8_t>(x % 2 ? v & 0xF : (v & 0xF) << 4);
            }
            b.insert(b.end(), row.begin(), row.end());
        }
        for (int y = im.size - 1; y >= 0; --y) {
            Bytes row(static_cast<size_t>(andStride), 0);
            // The leftmost pixel is the top bit, so x = 10 sets 0x20 in byte 1.
            for (int x = 0; x < im.size; ++x)
                if (im.transparent[static_cast<size_t>(y * im.size + x)])
                    row[static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
        bodies.push_back(b);
    }
    Bytes out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, static_cast<unsigned>(images.size()));
    // Bodies start after the 6-byte header and 16 bytes per entry: at 38 for two pictures.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (size_t k = 0; k < images.size(); ++k) {
        const IconImage& im = images[k];
        // A side of 256 does not fit in a byte and is stored as 0.
        out.push_back(static_cast<std::uint8_t>(im.size >= 256 ? 0 : im.size));
        out.push_back(static_cast<std::uint8_t>(im.size >= 256 ? 0 : im.size));
        out.push_back(static_cast<std::uint8_t>(im.bits == 4 ? 16 : 0));
        out.push_back(0);
        Put16(out, 1);
        Put16(out, static_cast<unsigned>(im.bits));
        Put32(out, static_cast<std::uint32_t>(bodies[k].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(bodies[k].size());
    }
    for (const Bytes& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes EncodeBlankCursor(int hotX, int hotY) {
    const int size = 32, stride = 4;
    Bytes body;
    PutInfoHeader(body, size, size * 2, 1, static_cast<std::uint32_t>(2 * stride * size), 0);
    PutTable(body, {{0, 0, 0}, {255, 255, 255}}, 2);
    body.insert(body.end(), static_cast<size_t>(stride * size), 0x00);  // XOR mask
    body.insert(body.end(), static_cast<size_t>(stride * size), 0xFF);  // AND mask
    Bytes out;
    Put16(out, 0);
    Put16(out, 2);  // cursor
    Put16(out, 1);
    out.push_back(size), out.push_back(size), out.push_back(0), out.push_back(0);
    // A cursor entry holds the hot spot where an icon entry holds planes and bit count.
    Put16(out, static_cast<unsigned>(hotX));
    Put16(out, static_cast<unsigned>(hotY));
    Put32(out, static_cast<std::uint32_t>(body.size()));
    Put32(out, 6 + 16);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes EncodeWav(const std::vector<std::int16_t>& samples, int rate) {
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    Bytes b;
    for (char ch : std::string("RIFF")) b.push_back(static_cast<std::uint8_t>(ch));
    // The RIFF size leaves out the first 8 of the 44 header bytes.
    Put32(b, 36 + data);
    for (char ch : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(ch));
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, static_cast<std::uint32_t>(rate));
    Put32(b, static_cast<std::uint32_t>(rate * 2));
    Put16(b, 2);
    Put16(b, 16);
    for (char ch : std::string("data")) b.push_back(static_cast<std::uint8_t>(ch));
    Put32(b, data);
    for (std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
    return b;
}

bool SaveFile(const std::string& path, const Bytes& data, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Kept before fclose, which may change errno. A failed close also counts as a failed save,
    // since buffered bytes may only reach the disk then.
    int saved = errno;
    if (std::fclose(f) != 0 && ok) ok = false, saved = errno;
    if (!ok) error = path + ": " + std::strerror(saved);
    return ok;
}

}  // namespace artgen
