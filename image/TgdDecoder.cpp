// The TGD descrambler and LZSS decoder, shared by the sheet reader and tgdtool.
#include "TgdDecoder.h"

#include "PackedBitmap.h"
#include "Palette.h"

#include <stdint.h>
#include <string.h>

TgdDecoder tgdDecoder;

namespace {

// The low six bytes of `six`, first byte lowest, at `to`.
inline void StoreSix(BYTE* to, uint64_t six) {
    const uint32_t low = (uint32_t)six;
    const uint16_t high = (uint16_t)(six >> 32);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the six bytes are stored lowest first");
    memcpy(to, &low, sizeof low);
    memcpy(to + 4, &high, sizeof high);
}

}  // namespace

WORD TgdDecoder::NextInputByte() {
    if (inputCursor == inputEnd) return 0xFFFF;
    return *inputCursor++;
}

DWORD TgdDecoder::ReadLength32() {
    DWORD value = 0;
    for (int i = 0; i < 4; ++i) {
        WORD byte = NextInputByte();
        if (byte == 0xFFFF) return 0;
        value = (value << 8) + byte;
    }
    return value;
}

int TgdDecoder::ReadFlagBit() {
    if (--bitsLeft >= 0) return (int)((bitBuffer >> bitsLeft) & 1);
    bitsLeft = 7;
    WORD byte = NextInputByte();
    if (byte == 0xFFFF) {
        bitBuffer = 0;
        return 0;
    }
    bitBuffer = byte;
    return (int)((bitBuffer >> 7) & 1);
}

WORD TgdDecoder::ReadBits(int n) {
    DWORD result = 0;
    while (n > bitsLeft) {
        n -= bitsLeft;
        result |= (bitBuffer & ((1u << bitsLeft) - 1)) << n;
        WORD byte = NextInputByte();
        bitBuffer = byte == 0xFFFF ? 0 : byte;
        bitsLeft = 8;
    }
    bitsLeft -= n;
    result |= (bitBuffer >> bitsLeft) & ((1u << n) - 1);
    return (WORD)result;
}

void TgdDecoder::PutOutputByte(BYTE byte) {
    if (outputCursor == outputEnd) return;
    *outputCursor++ = byte;
}

void TgdDecoder::DecodeLzss() {
    // The stream is read as its bytes, most significant bit first, followed by zeros for ever (an
    // exhausted payload reads as 0 bits, so it ends with a copy from position 0). Up to 64 bits
    // are held at once, so one refill serves several items; an item is at most 17 bits.
    const BYTE* in = inputCursor;
    const BYTE* const inEnd = inputEnd;
    uint64_t bits = 0;  // the next bits, first one at the top
    int held = 0;       // how many of them are real
    auto refill = [&] {
        if (inEnd - in >= 8) {
            uint64_t next;
            memcpy(&next, in, sizeof next);
            next = __builtin_bswap64(next);  // the stream's first byte on top
            // Bits past `held` are either 0 or these same ones, so ORing the word in is exact.
            bits |= next >> held;
            const int taken = (63 - held) >> 3;
            in += taken;
            held += taken * 8;
            return;
        }
        while (held <= 56) {
            const uint64_t byte = in < inEnd ? *in++ : 0;
            bits |= byte << (56 - held);
            held += 8;
        }
    };
    // The output and the ring are distinct memory, and neither holds the decoder's own fields: said
    // so, the compiler keeps every cursor in a register across the byte stores.
    BYTE* __restrict out = outputCursor;
    BYTE* const outEnd = outputEnd;
    BYTE* const __restrict ringAt = ring;
    int w = 1;
    for (;;) {
        if (held < 54) refill();
        // Six literals in a row (their flags at every ninth bit) are taken at once, where neither
        // the output's end nor the ring's is near: none of them waits for the one before.
        constexpr uint64_t kSixFlags = 1ull << 63 | 1ull << 54 | 1ull << 45 | 1ull << 36 | 1ull << 27 | 1ull << 18;
        // The six bytes are gathered in a register and stored as four and two, so each run costs
        // four stores rather than twelve byte stores; exactly six are written, because the block's
        // bytes beyond the stream stay 0 and the ring's next bytes are still to be copied from.
        if ((bits & kSixFlags) == kSixFlags && outEnd - out >= 6 && w <= kTgdRingSize - 6) {
            auto literal = [bits](int j) { return (bits >> (55 - 9 * j) & 0xFF) << (8 * j); };
            const uint64_t six = literal(0) | literal(1) | literal(2) | literal(3) | literal(4) | literal(5);
            StoreSix(out, six);
            StoreSix(ringAt + w, six);
            out += 6;
            w = (w + 6) & (kTgdRingSize - 1);
            bits <<= 54;
            held -= 54;
            continue;
        }
        if (bits >> 63) {
            const BYTE b = (BYTE)(bits >> 55);
            bits <<= 9;
            held -= 9;
            if (out != outEnd) *out++ = b;
            ringAt[w] = b;
            w = (w + 1) & (kTgdRingSize - 1);
            continue;
        }
        const int p = (int)(bits >> 51) & 0xFFF;
        if (p == 0) break;
        const int length = (int)(bits >> 47 & 0xF) + 2;
        bits <<= 17;
        held -= 17;
        // Each byte is read after the one before it was written, so a source that reaches the
        // write position repeats what this copy has just produced.
        if (p + length <= kTgdRingSize && w + length <= kTgdRingSize && outEnd - out >= length) {
            for (int k = 0; k < length; ++k) {
                const BYTE b = ringAt[p + k];
                out[k] = b;
                ringAt[w + k] = b;
            }
            out += length;
            w = (w + length) & (kTgdRingSize - 1);
            continue;
        }
        for (int k = 0; k < length; ++k) {
            const BYTE b = ringAt[(p + k) & (kTgdRingSize - 1)];
            if (out != outEnd) *out++ = b;
            ringAt[w] = b;
            w = (w + 1) & (kTgdRingSize - 1);
        }
    }
    outputCursor = out;
}

bool IsTgdHeader(const BYTE* header, LONG count) {
    return count >= kTgdHeaderSize && header[0] == 0x54 && header[1] == 0x47 && header[2] == 0x44;
}

unsigned long long TgdLongestUsefulPayload(const BYTE sizeField[4]) {
    DWORD size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | (BYTE)(sizeField[i] ^ kTgdScrambleKey[i]);
    if (size > kTgdMaxUnpackedSize) return 0;
    // A literal is nine bits; the end item a flag and twelve zero bits.
    return 4 + (9ull * size + 13 + 7) / 8;
}

void DescrambleTgdPayload(BYTE* payload, size_t size) {
    // Eight bytes at a time: the key twice over.
    BYTE key[8];
    for (int i = 0; i < 8; ++i) key[i] = kTgdScrambleKey[i % 4];
    uint64_t word;
    memcpy(&word, key, sizeof word);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        memcpy(&v, payload + i, sizeof v);
        v ^= word;
        memcpy(payload + i, &v, sizeof v);
    }
    for (; i < size; ++i) payload[i] ^= kTgdScrambleKey[i % 4];
}

HGLOBAL UnpackTgdPayload(BYTE* payload, size_t size, DWORD* unpackedSize, DWORD* written) {
    TgdDecoder& d = tgdDecoder;
    DescrambleTgdPayload(payload, size);
    d.inputCursor = payload;
    d.inputEnd = payload + size;
    DWORD u = d.ReadLength32();
    if (unpackedSize) *unpackedSize = u;
    if (written) *written = 0;
    if (u > kTgdMaxUnpackedSize) return nullptr;

    HGLOBAL block = nullptr;
    BYTE* out = nullptr;
    if (u != 0) {
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, u);
        out = block ? (BYTE*)GlobalLock(block) : nullptr;
        if (!out) {
            if (block) GlobalFree(block);
            return nullptr;
        }
    }
    d.outputBase = d.outputCursor = out;
    d.outputEnd = out ? out + u : nullptr;
    d.DecodeLzss();
    if (written) *written = (DWORD)(d.outputCursor - d.outputBase);
    if (block) GlobalUnlock(block);
    return block;
}

const char* TgdImageProblem(const BYTE* image, size_t size) {
    PackedBitmap bitmap = PackedBitmap::InFileImage(image, size);
    if (!bitmap.HasHeader()) return "unpacked image is shorter than its headers";
    const BITMAPINFOHEADER& h = bitmap.Header();
    if (h.biSize != sizeof h) return "info header is not 40 bytes long";
    if (h.biWidth <= 0) return "image width is not positive";
    if (h.biHeight <= 0) return "image height is not positive (top-down or empty image)";
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return "unsupported bits per pixel";
    }
    // Compressed pixels would be drawn from a declared length nobody checked.
    if (h.biCompression != 0) return "image is compressed";
    if (h.biClrUsed > 256) return "colour table has more than 256 entries";
    // The image size fix-up is computed in 32 bits; it must not overflow.
    long long bits = (long long)h.biBitCount * h.biWidth + 31;
    if (bits > 0x7FFFFFFF || bitmap.PixelBytes() > 0x7FFFFFFF) return "image is too large";
    if (!bitmap.RowsFit()) return "unpacked image is shorter than its colour table and pixel rows";
    return nullptr;
}

void FixTgdImageHeader(BYTE* image) {
    // Only for an image that TgdImageProblem accepts, whose headers lie in the block.
    PackedBitmap bitmap = PackedBitmap::Trusted(image + kDibFileHeaderSize);
    BITMAPINFOHEADER h = bitmap.Header();
    if (h.biSizeImage == 0) h.biSizeImage = (DWORD)bitmap.PixelBytes();
    if (h.biClrUsed == 0) h.biClrUsed = bitmap.ColourCount();
    bitmap.SetHeader(h);
}
