// The TGD format: a 16-byte header beginning "TGD", then a payload scrambled with a repeating
// 4-byte key that holds the unpacked size and an LZSS bit stream (a 4096-byte ring, 12-bit ring
// positions, 4-bit lengths, one flag bit per item). Unpacked, it is the image of a BMP file.
#pragma once
#include "../platform/win32.h"

constexpr int kTgdHeaderSize = 16;
constexpr int kTgdRingSize = 4096;
// The key both sheets are scrambled with: payload byte i is XORed with key byte i % 4.
constexpr BYTE kTgdScrambleKey[4] = {0x4B, 0x9E, 0x27, 0xD1};
// No sheet comes near this; a larger declared size is a damaged or hostile file.
constexpr DWORD kTgdMaxUnpackedSize = 64u << 20;

// The decoder's state. There is one per process: its ring is never cleared, so every decode
// starts from what the previous one left in it (the image sheet first, then the mask sheet).
struct TgdDecoder {
    BYTE* inputCursor;
    BYTE* inputEnd;
    BYTE* outputBase;
    BYTE* outputCursor;
    BYTE* outputEnd;
    DWORD bitBuffer;
    int bitsLeft;
    BYTE ring[kTgdRingSize];

    // The next payload byte, or 0xFFFF once the payload is exhausted.
    WORD NextInputByte();
    // The next four payload bytes, most significant first; 0 when the payload ends first.
    DWORD ReadLength32();
    int ReadFlagBit();
    // The next n bits (4, 8 or 12), most significant first; missing bits read as 0.
    WORD ReadBits(int n);
    // Output beyond the end of the block is dropped.
    void PutOutputByte(BYTE byte);
    void DecodeLzss();
};

extern TgdDecoder tgdDecoder;

// The longest payload that can serve the size its first four (still scrambled) bytes declare:
// the size field, every image byte a literal, and the end item. 0 when the size is beyond any
// sheet. A longer payload is not a sheet, and is not read.
unsigned long long TgdLongestUsefulPayload(const BYTE sizeField[4]);

// Whether the first bytes of a file are a TGD header.
bool IsTgdHeader(const BYTE* header, LONG count);
void DescrambleTgdPayload(BYTE* payload, size_t size);

// Descrambles a payload in place and decodes it with the process-wide decoder into a new,
// unlocked, zero-filled movable block of the declared unpacked size. Null when that size is 0
// (the stream is still decoded into the ring), or larger than any sheet may be, or the block
// cannot be had (nothing is decoded then).
// `unpackedSize` receives the declared size, `written` how many bytes the stream filled.
HGLOBAL UnpackTgdPayload(BYTE* payload, size_t size, DWORD* unpackedSize = nullptr, DWORD* written = nullptr);

// Why an unpacked image cannot be used as a sheet (it is too short for what its headers
// describe, or its headers are not those of an uncompressed bitmap that can be drawn), or null
// when it can.
const char* TgdImageProblem(const BYTE* image, size_t size);
// The reader's two fix-ups of the info header: an image size and a colour count where the file
// left them 0. Only for an image that TgdImageProblem accepts.
void FixTgdImageHeader(BYTE* image);
