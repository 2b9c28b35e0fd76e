// The TGD descrambler and LZSS decoder, shared by the sheet reader and tgdtool.
#include "TgdDecoder.h"

#include "PackedBitmap.h"
#include "Palette.h"

TgdDecoder tgdDecoder;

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
    bitsLeft = 0;
    bitBuffer = 0;
    int w = 1;
    for (;;) {
        if (ReadFlagBit()) {
            BYTE b = (BYTE)ReadBits(8);
            PutOutputByte(b);
            ring[w] = b;
            w = (w + 1) % kTgdRingSize;
            continue;
        }
        int p = ReadBits(12);
        if (p == 0) return;
        int length = ReadBits(4) + 2;
        // Each byte is read after the one before it was written, so a source that reaches the
        // write position repeats what this copy has just produced.
        for (int k = 0; k < length; ++k) {
            BYTE b = ring[(p + k) % kTgdRingSize];
            PutOutputByte(b);
            ring[w] = b;
            w = (w + 1) % kTgdRingSize;
        }
    }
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
    for (size_t i = 0; i < size; ++i) payload[i] ^= kTgdScrambleKey[i % 4];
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
