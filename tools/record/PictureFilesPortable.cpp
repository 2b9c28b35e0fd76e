// The picture module for a build without libpng and giflib (Windows): PNG frames are written
// uncompressed (stored deflate blocks, so no compressor is needed), while reading PNG files and
// writing GIFs are refused with a message.
#include "GifSink.h"
#include "PictureFiles.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace {

// Computes the CRC-32 that PNG uses, with a table built on the first call. The text 123456789
// gives 0xCBF43926. Passing an earlier result as crc continues it over further bytes, since the
// inversion at the start undoes the one at the end.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Appends the highest byte first, as PNG expects: 258 becomes 00 00 01 02.
void PutBe(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out->push_back((uint8_t)(v >> (8 * i)));
}

// The length counts the data alone, while the checksum covers the type and the data but not the
// length; start marks where that range begins. An empty chunk still gets a checksum over its four
// type letters.
void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
    PutBe(out, (uint32_t)data.size());
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    PutBe(out, Crc32(out->data() + start, out->size() - start));
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string* error) {
    // The raw image: each row a filter byte (none) and its RGB bytes.
    std::vector<uint8_t> raw;
    raw.reserve(((size_t)width * 3 + 1) * (size_t)height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[(size_t)y * (size_t)width + (size_t)x];
            raw.push_back((uint8_t)(p >> 16));
            raw.push_back((uint8_t)(p >> 8));
            raw.push_back((uint8_t)p);
        }
    }
    // The zlib header: deflate with a 32 KB window and no preset dictionary.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed bytes, reduced at each step so that the sums cannot overflow.
    // Bytes 1 and 2 give a = 4 and b = 6, stored as 0x00060004.
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    size_t at = 0;
    do {
        // A stored block has a 16-bit length. 70,000 bytes become blocks of 65,535 and 4,465, and
        // only the second is marked as final.
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back((uint8_t)n), z.push_back((uint8_t)(n >> 8));
        // The length is followed by its complement, both low byte first: 4,465 is written as 71 11
        // 8E EE.
        z.push_back((uint8_t)~n), z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (ptrdiff_t)at, raw.begin() + (ptrdiff_t)(at + n));
        at += n;
    } while (at < raw.size());
    // Unlike the block lengths, the checksum is stored high byte first.
    PutBe(&z, b << 16 | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe(&header, (uint32_t)width);
    PutBe(&header, (uint32_t)height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter choice, not interlaced
    Chunk(&file, "IHDR", header);
    Chunk(&file, "IDAT", z);
    Chunk(&file, "IEND", {});
    // The file is opened only once the whole image is built in memory.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write '" + path + "': " + strerror(errno);
        return false;
    }
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        *error = "cannot write '" + path + "'";
        remove(path.c_str());
    }
    return ok;
}

bool DecodePng(const std::vector<uint8_t>&, const std::string& what, Picture*, std::string* error) {
    *error = "cannot read picture '" + what + "': PNG files are not supported by this build";
    return false;
}

std::unique_ptr<FrameSink> MakeGifSink(const std::string& path, bool, std::string* error) {
    *error = "cannot write GIF '" + path + "': GIF files are not supported by this build";
    return nullptr;
}
