// Writing TGD files.
#include "TgdEncoder.h"

#include "image/TgdDecoder.h"

#include <algorithm>

namespace {

constexpr int kMinCopy = 2;
constexpr int kMaxCopy = 17;
constexpr int kMaxDistance = kTgdRingSize - 1;
// How many earlier positions with the same two leading bytes are tried for each position.
constexpr int kChainDepth = 2048;
constexpr int kLiteralBits = 9;
constexpr int kCopyBits = 17;

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = (uint8_t)((current_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) {
                bytes_.push_back(current_);
                current_ = 0;
                filled_ = 0;
            }
        }
    }
    std::vector<uint8_t> Finish() {
        if (filled_) bytes_.push_back((uint8_t)(current_ << (8 - filled_)));
        filled_ = 0;
        current_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t current_ = 0;
    int filled_ = 0;
};

// Output byte j of a decode lands at ring index (j + 1) mod 4096, since the write position starts
// at 1. A copy whose source starts where index 0 was written would read as the end item.
bool UsableSource(size_t j) { return (j + 1) % kTgdRingSize != 0; }

struct Match {
    int length = 0;
    int distance = 0;
};

// For every position, the longest copy available there (lengths 2 to 17).
std::vector<Match> FindMatches(const std::vector<uint8_t>& data) {
    size_t n = data.size();
    std::vector<Match> matches(n);
    std::vector<int32_t> head(1 << 16, -1), previous(n, -1);
    for (size_t j = 0; j + 1 < n; ++j) {
        unsigned key = (unsigned)data[j] << 8 | data[j + 1];
        int limit = (int)std::min<size_t>(kMaxCopy, n - j);
        Match best;
        int depth = 0;
        for (int32_t s = head[key]; s >= 0 && depth < kChainDepth; s = previous[s], ++depth) {
            size_t distance = j - (size_t)s;
            if (distance > (size_t)kMaxDistance) break;
            if (!UsableSource((size_t)s)) continue;
            int length = 0;
            while (length < limit && data[(size_t)s + length] == data[j + length]) ++length;
            if (length > best.length) {
                best.length = length;
                best.distance = (int)distance;
                if (length == limit) break;
            }
        }
        if (best.length >= kMinCopy) matches[j] = best;
        previous[j] = head[key];
        head[key] = (int32_t)j;
    }
    return matches;
}

}  // namespace

std::vector<uint8_t> EncodeLzss(const std::vector<uint8_t>& data) {
    size_t n = data.size();
    std::vector<Match> matches = FindMatches(data);
    // Literals and copies cost a fixed number of bits whatever their content, so the cheapest
    // parse follows from the end: at each position, a literal or a copy of any length up to the
    // longest available one.
    std::vector<uint64_t> cost(n + 1, 0);
    std::vector<uint8_t> step(n, 1);
    for (size_t j = n; j-- > 0;) {
        cost[j] = cost[j + 1] + kLiteralBits;
        step[j] = 1;
        for (int length = kMinCopy; length <= matches[j].length; ++length) {
            uint64_t c = cost[j + length] + kCopyBits;
            if (c < cost[j]) {
                cost[j] = c;
                step[j] = (uint8_t)length;
            }
        }
    }
    BitWriter out;
    for (size_t j = 0; j < n;) {
        if (step[j] == 1) {
            out.Put(1, 1);
            out.Put(data[j], 8);
            ++j;
            continue;
        }
        size_t source = j - (size_t)matches[j].distance;
        out.Put(0, 1);
        out.Put((uint32_t)((source + 1) % kTgdRingSize), 12);
        out.Put((uint32_t)(step[j] - kMinCopy), 4);
        j += step[j];
    }
    out.Put(0, 1 + 12);
    return out.Finish();
}

std::vector<uint8_t> BuildTgdFile(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> file(kTgdHeaderSize, 0);
    file[0] = 0x54;
    file[1] = 0x47;
    file[2] = 0x44;
    uint32_t size = (uint32_t)image.size();
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back((uint8_t)(size >> shift));
    std::vector<uint8_t> stream = EncodeLzss(image);
    file.insert(file.end(), stream.begin(), stream.end());
    DescrambleTgdPayload(file.data() + kTgdHeaderSize, file.size() - kTgdHeaderSize);
    return file;
}
