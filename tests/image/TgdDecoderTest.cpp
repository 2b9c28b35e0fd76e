// The descrambler and the LZSS decoder: items, the ring and its carry-over, exhausted input.
#include "support/TgdFixtures.h"
#include "image/TgdDecoder.h"

#include <gtest/gtest.h>

#include <random>

using fixture::Bytes;
using fixture::Stream;

namespace {

struct Decoded {
    bool block = false;
    Bytes bytes;
    DWORD written = 0;
};

// Decodes a descrambled payload as the reader does: scrambled with the key, then unpacked.
Decoded Decode(const Bytes& payload) {
    Bytes scrambled = fixture::Scramble(payload);
    Decoded d;
    DWORD size = 0;
    HGLOBAL block = UnpackTgdPayload(scrambled.data(), scrambled.size(), &size, &d.written);
    if (!block) return d;
    d.block = true;
    const uint8_t* at = (const uint8_t*)GlobalLock(block);
    d.bytes.assign(at, at + GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return d;
}

Bytes Ring(int from, int count) {
    Bytes r;
    for (int i = 0; i < count; ++i) r.push_back(tgdDecoder.ring[(from + i) % kTgdRingSize]);
    return r;
}

const Bytes kWorkedExample = {0x00, 0x00, 0x00, 0x07, 0xA0, 0xD0, 0x80, 0x02, 0x60, 0x00};
const Bytes kABABABA = {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41};

}  // namespace

TEST(TgdDecoder, WorkedExampleGivesABABABAInBlockAndRing) {
    Decoded d = Decode(kWorkedExample);
    EXPECT_EQ(d.bytes, kABABABA);
    EXPECT_EQ(Ring(1, 7), kABABABA);
    EXPECT_EQ(tgdDecoder.ring[0], 0);
    EXPECT_EQ(tgdDecoder.ring[8], 0);
}

TEST(TgdDecoder, MissingLastByteReadsAsTheZeroBitsOfTheEndItem) {
    Bytes payload(kWorkedExample.begin(), kWorkedExample.end() - 1);
    EXPECT_EQ(Decode(payload).bytes, kABABABA);
}

TEST(TgdDecoder, ShortBlockDropsTheExcessButTheRingGetsAllOfIt) {
    Bytes payload = kWorkedExample;
    payload[3] = 3;
    Decoded d = Decode(payload);
    EXPECT_EQ(d.bytes, (Bytes{0x41, 0x42, 0x41}));
    EXPECT_EQ(d.written, 3u);
    EXPECT_EQ(Ring(1, 7), kABABABA);
}

TEST(TgdDecoder, LongBlockKeepsZerosWhereTheStreamDoesNotReach) {
    Bytes payload = kWorkedExample;
    payload[3] = 10;
    Decoded d = Decode(payload);
    EXPECT_EQ(d.written, 7u);
    EXPECT_EQ(d.bytes, (Bytes{0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0, 0, 0}));
}

TEST(TgdDecoder, CopyFromTheLastIndexRunsAcrossTheEndOfTheRing) {
    // 4097 literals fill indices 1 to 4095, then 0, then 1; the write position is then 2.
    Bytes literals;
    for (int i = 0; i < 4097; ++i) literals.push_back((uint8_t)(i * 7 + 3));
    Stream s;
    s.Literals(literals).Copy(4095, 1).End();
    Decoded d = Decode(fixture::Payload(4100, s.bytes()));
    ASSERT_EQ(d.bytes.size(), 4100u);
    // Indices 4095, 0 and 1 hold output bytes 4094, 4095 and 4096.
    EXPECT_EQ(Bytes(d.bytes.begin() + 4097, d.bytes.end()), (Bytes{literals[4094], literals[4095], literals[4096]}));
}

TEST(TgdDecoder, LengthCodeGivesTwoToSeventeenBytes) {
    struct Case {
        int code;
        size_t bytes;
    } cases[] = {{0, 2}, {1, 3}, {15, 17}};
    for (const Case& c : cases) {
        Stream s;
        s.Literal('x').Copy(1, c.code).End();
        Decoded d = Decode(fixture::Payload(100, s.bytes()));
        EXPECT_EQ(d.written, 1 + c.bytes) << c.code;
        EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.begin() + (long)d.written), Bytes(d.written, 'x')) << c.code;
    }
}

TEST(TgdDecoder, FirstCopyFromUnwrittenIndicesReadsWhatThePreviousDecodeLeft) {
    // First decode of the process: the ring is all zeros.
    Stream first;
    first.Copy(100, 2).End();
    EXPECT_EQ(Decode(fixture::Payload(4, first.bytes())).bytes, (Bytes{0, 0, 0, 0}));

    // Five literals leave "hello" at indices 1 to 5 ...
    Stream second;
    second.Literals({'h', 'e', 'l', 'l', 'o'}).End();
    EXPECT_EQ(Decode(fixture::Payload(5, second.bytes())).bytes, (Bytes{'h', 'e', 'l', 'l', 'o'}));
    // ... and the first decode's four zeros at indices 1 to 4 are overwritten, index 100 untouched.
    // The next decode begins with a copy of indices 3 to 5 and one of index 100.
    Stream third;
    third.Copy(3, 1).Copy(100, 0).End();
    EXPECT_EQ(Decode(fixture::Payload(5, third.bytes())).bytes, (Bytes{'l', 'l', 'o', 0, 0}));
}

TEST(TgdDecoder, ExhaustedInputEndsTheDecodeWithinOneItem) {
    // Cut the stream in the middle of a copy's position field, at every possible place.
    Stream s;
    s.Literal('a').Literal('b').Copy(1, 15).Copy(2, 15).End();
    for (size_t cut = 0; cut <= s.bytes().size(); ++cut) {
        Bytes stream(s.bytes().begin(), s.bytes().begin() + (long)cut);
        Decoded d = Decode(fixture::Payload(64, stream));
        ASSERT_TRUE(d.block) << cut;
        EXPECT_LE(d.written, 36u) << cut;
    }
}

TEST(TgdDecoder, PayloadShorterThanTheSizeFieldDeclaresNothing) {
    for (size_t n = 0; n < 4; ++n) {
        Bytes payload(n, 0x12);
        Decoded d = Decode(payload);
        EXPECT_FALSE(d.block) << n;
    }
}

TEST(TgdDecoder, SizeBeyondAnySheetIsRefusedWithoutTouchingTheRing) {
    Stream s;
    s.Literal('z').End();
    Decoded d = Decode(fixture::Payload(0xFFFFFFF0u, s.bytes()));
    EXPECT_FALSE(d.block);
    EXPECT_EQ(tgdDecoder.ring[1], 0);
}

TEST(TgdDecoder, ReadBitsTakesFieldsAcrossByteBoundaries) {
    BYTE bytes[] = {0xA5, 0x3C, 0xF0};
    tgdDecoder.inputCursor = bytes;
    tgdDecoder.inputEnd = bytes + 3;
    tgdDecoder.bitsLeft = 0;
    tgdDecoder.bitBuffer = 0;
    EXPECT_EQ(tgdDecoder.ReadFlagBit(), 1);
    EXPECT_EQ(tgdDecoder.ReadBits(12), 0x4A7);  // 0100101 + 00111
    EXPECT_EQ(tgdDecoder.ReadBits(4), 0x9);     // 100 + 1
    EXPECT_EQ(tgdDecoder.ReadBits(4), 0xE);
    EXPECT_EQ(tgdDecoder.ReadBits(8), 0x00);  // three real zero bits, then five of the end
    EXPECT_EQ(tgdDecoder.NextInputByte(), 0xFFFF);
    EXPECT_EQ(tgdDecoder.ReadFlagBit(), 0);
}

namespace {

// The decoder an item at a time through the decoder's own bit readers: the plain reading of the
// format that the fast loop must match byte for byte, in the block and in the ring.
Decoded DecodeItemByItem(const Bytes& payload) {
    Bytes in = payload;
    TgdDecoder& d = tgdDecoder;
    d.inputCursor = in.data();
    d.inputEnd = in.data() + in.size();
    d.bitsLeft = 0;
    d.bitBuffer = 0;
    const DWORD size = d.ReadLength32();
    Decoded out;
    out.block = true;
    out.bytes.assign(size, 0);
    d.outputBase = d.outputCursor = out.bytes.data();
    d.outputEnd = out.bytes.data() + size;
    int w = 1;
    auto put = [&](BYTE b) {
        d.PutOutputByte(b);
        d.ring[w] = b;
        w = (w + 1) % kTgdRingSize;
    };
    for (;;) {
        if (d.ReadFlagBit()) {
            put((BYTE)d.ReadBits(8));
            continue;
        }
        const int p = d.ReadBits(12);
        if (p == 0) break;
        const int length = d.ReadBits(4) + 2;
        for (int k = 0; k < length; ++k) put(d.ring[(p + k) % kTgdRingSize]);
    }
    out.written = (DWORD)(d.outputCursor - d.outputBase);
    return out;
}

}  // namespace

TEST(TgdDecoder, RandomStreamsDecodeAsItemByItemInBlockAndRing) {
    // Runs of literals long and short (the fast loop takes six at once), copies from anywhere in
    // the ring, across its end and over the write position, blocks shorter and longer than the
    // stream, and streams cut short; each from a ring of noise, as a later decode finds it.
    std::mt19937 random(25);
    for (int round = 0; round < 300; ++round) {
        Stream s;
        int produced = 0;
        const int items = (int)(random() % 3000);
        for (int i = 0; i < items; ++i) {
            if (random() % 3) {
                const int run = (int)(random() % 20);
                for (int k = 0; k < run; ++k) s.Literal((uint8_t)random());
                produced += run;
            } else {
                const int position = random() % 8 ? (int)(random() % (kTgdRingSize - 1)) + 1 : kTgdRingSize - 1 - (int)(random() % 17);
                const int code = (int)(random() % 16);
                s.Copy(position, code);
                produced += code + 2;
            }
        }
        s.End();
        Bytes stream = s.bytes();
        if (round % 7 == 0) stream.resize(random() % (stream.size() + 1));
        const uint32_t size = round % 5 == 0 ? (uint32_t)(random() % (produced + 1)) : (uint32_t)produced + round % 3;
        const Bytes payload = fixture::Payload(size, stream);

        Bytes noise(kTgdRingSize);
        for (auto& b : noise) b = (uint8_t)random();
        std::copy(noise.begin(), noise.end(), tgdDecoder.ring);
        const Decoded expected = DecodeItemByItem(payload);
        const Bytes expectedRing(tgdDecoder.ring, tgdDecoder.ring + kTgdRingSize);

        std::copy(noise.begin(), noise.end(), tgdDecoder.ring);
        const Decoded got = Decode(payload);
        ASSERT_EQ(got.block, size != 0) << round;
        if (size != 0) {
            EXPECT_EQ(got.bytes, expected.bytes) << round;
        }
        EXPECT_EQ(got.written, expected.written) << round;
        EXPECT_EQ(Bytes(tgdDecoder.ring, tgdDecoder.ring + kTgdRingSize), expectedRing) << round;
    }
}
