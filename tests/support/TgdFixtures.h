// Small TGD and bitmap fixtures, built independently of the encoder under test: a bit writer that
// emits the items one by one, the key written out, and packed bitmaps of any header.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// The key the sheet files are scrambled with.
const uint8_t kKey[4] = {0x4B, 0x9E, 0x27, 0xD1};

// An LZSS bit stream, item by item, most significant bit first.
class Stream {
public:
    Stream& Bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= (uint8_t)(0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    Stream& Literal(uint8_t b) { return Bits(1, 1).Bits(b, 8); }
    Stream& Literals(const Bytes& bytes) {
        for (uint8_t b : bytes) Literal(b);
        return *this;
    }
    Stream& Copy(int position, int lengthCode) { return Bits(0, 1).Bits((uint32_t)position, 12).Bits((uint32_t)lengthCode, 4); }
    Stream& End() { return Bits(0, 13); }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

// A descrambled payload: the unpacked size, big-endian, then the stream.
inline Bytes Payload(uint32_t unpackedSize, const Bytes& stream) {
    Bytes p = {(uint8_t)(unpackedSize >> 24), (uint8_t)(unpackedSize >> 16), (uint8_t)(unpackedSize >> 8),
               (uint8_t)unpackedSize};
    p.insert(p.end(), stream.begin(), stream.end());
    return p;
}

inline Bytes Scramble(Bytes payload) {
    for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= kKey[i % 4];
    return payload;
}

// A whole file: "TGD", 13 header bytes of the caller's choice, the scrambled payload.
inline Bytes File(const Bytes& payload, uint8_t headerFill = 0) {
    Bytes f = {0x54, 0x47, 0x44};
    f.insert(f.end(), 13, headerFill);
    Bytes s = Scramble(payload);
    f.insert(f.end(), s.begin(), s.end());
    return f;
}

// A stream of nothing but literals: how a fixture image goes into a file without relying on the
// encoder under test.
inline Bytes LiteralFile(const Bytes& image, uint8_t headerFill = 0) {
    return File(Payload((uint32_t)image.size(), Stream().Literals(image).End().bytes()), headerFill);
}

struct Dib {
    uint32_t size = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    int tableEntries = -1;  // -1: as many as the header says
    int pixelBytes = -1;    // -1: as many as the header says
};

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = (uint8_t)(v >> (8 * i));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// A TGD image: file header, info header, colour table (entry i is blue i, green 2i, red 3i),
// pixel bytes counting up from 0.
inline Bytes Image(const Dib& d) {
    int entries = d.tableEntries;
    if (entries < 0) entries = d.clrUsed ? (int)d.clrUsed : d.bitCount <= 8 ? 1 << d.bitCount : 0;
    long long rowSize = ((long long)d.bitCount * d.width + 31) / 32 * 4;
    long long pixels = d.pixelBytes >= 0 ? d.pixelBytes : rowSize * (d.height > 0 ? d.height : 0);
    Bytes b(14 + 40, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, d.size);
    Put32(b, 18, (uint32_t)d.width);
    Put32(b, 22, (uint32_t)d.height);
    b[26] = 1;
    b[28] = (uint8_t)d.bitCount;
    b[29] = (uint8_t)(d.bitCount >> 8);
    Put32(b, 30, d.compression);
    Put32(b, 34, d.sizeImage);
    Put32(b, 46, d.clrUsed);
    for (int i = 0; i < entries; ++i) {
        b.push_back((uint8_t)i);
        b.push_back((uint8_t)(2 * i));
        b.push_back((uint8_t)(3 * i));
        b.push_back(0);
    }
    for (long long i = 0; i < pixels; ++i) b.push_back((uint8_t)i);
    return b;
}

}  // namespace fixture
