// StretchDIBits on Linux: a packed DIB of 1, 4, 8, 24 or 32 bits per pixel, stretched by nearest
// neighbour onto a 32-bit surface with SRCCOPY, SRCPAINT or SRCAND.
//
// The geometry is worked out once per call, as two axis maps from destination pixels to the source
// pixels they take; then one fetch routine (by source depth) and one raster routine (by operation)
// run over the rows. Rows that take the same source rows reuse the expanded line, so an integer
// enlargement converts each source row once and applies it to all the destination rows it covers.
// The lines of a sprite-sized blit are kept (LinesCache): the same frame drawn again, anywhere,
// takes them as they are, for as long as the source bytes they came from stay the same.
//
// Sampling follows the platform: destination pixel k of an extent D over a source extent s takes
// the source pixel under its centre, (2k + 1) s / 2D, the lower one when the centre falls exactly
// on a boundary. Shrinking ANDs together all the source pixels whose centres fall on one
// destination pixel (the default stretch mode, BLACKONWHITE). Both rectangles are walked from
// their starting corner: a negative width runs leftwards from its x, which is itself covered, a
// negative height upwards from its y, in the source and the destination alike. Source rows run
// down from the rectangle's top line, srcY + srcHeight - 1 lines above the bitmap's bottom (a
// DIB's source y counts from its bottom line, top-down ones included). Destination pixels whose
// source lies outside the bitmap are left as they are.
#include "gdi_internal.h"
#include "gdi_rows.h"
#include "win32/gdi.h"

#include <string.h>

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

namespace {

// A blit's changes are recorded in at most this many bands of rows, of at least so many rows.
constexpr int kMaxBands = 8;
constexpr int kMinBandRows = 8;

// A blit walks rows that lie a screen's width apart, which the processor does not foresee: it
// asks for the row this many rows ahead of the one it draws. (Copies gain nothing from it.)
constexpr int kPrefetchRows = 4;
void PrefetchPixels(const uint32_t* p, int n) {
    const char* bytes = reinterpret_cast<const char*>(p);
    for (int b = 0; b < n * 4; b += 64) __builtin_prefetch(bytes + b, 1);
}

// The changes of a blit's rows, recorded a band at a time: a sprite's mask and image passes then
// count as the figure's outline rather than its whole rectangle.
class BandedWrites {
public:
    BandedWrites(const DrawTarget& target, int top, int rows)
        : target_(target),
          top_(top),
          rows_(rows),
          bandRows_(std::max(kMinBandRows, (rows + kMaxBands - 1) / kMaxBands)) {}
    // Row `i` (from the top) changed `span` of the run that starts at `left`.
    void Row(int i, int left, RowSpan span) {
        if (!span.Empty()) {
            if (band_.top < 0) band_ = RECT{left + span.first, top_ + i, left + span.last, 0};
            band_.left = std::min<LONG>(band_.left, left + span.first);
            band_.right = std::max<LONG>(band_.right, left + span.last);
            band_.bottom = top_ + i + 1;
        }
        if (band_.top < 0 || ((i + 1) % bandRows_ != 0 && i + 1 != rows_)) return;
        GdiWrote(target_, band_);
        band_.top = -1;
    }

private:
    const DrawTarget& target_;
    int top_, rows_, bandRows_;
    RECT band_ = {0, -1, 0, 0};  // the changes of the band so far; top -1 while it has none
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// For one axis: the run of destination coordinates that receive pixels, and for each the range of
// source coordinates (in the bitmap, inclusive) that it takes. Kept between calls, so that a
// blit allocates nothing once its buffers have grown.
struct AxisMap {
    int first = 0;
    int count = 0;
    std::vector<int> lo, hi;
    bool Single() const {
        for (int i = 0; i < count; ++i)
            if (lo[(size_t)i] != hi[(size_t)i]) return false;
        return true;
    }
};

// One axis of a blit, up to where it lies on the surface: the destination's direction and extent,
// the source's start, direction and extent, the bitmap's size, and the run of destination
// indices [k0, k1) inside the clip (both 0 when none is). Two blits with the same key map the
// same, one moved along from the other.
struct AxisKey {
    int64_t destStep, destExtent, srcStart, srcStep, srcExtent, srcSize, k0, k1;
};

// destStart/destStep: the destination coordinate of index 0 and the direction of the indices;
// srcStart/srcStep likewise in the source; clip: the destination coordinates that may be drawn.
// Without a clip (null), the key covers every destination index.
AxisKey KeyOf(int64_t destStart, int destStep, int destExtent, int64_t srcStart, int srcStep, int srcExtent,
              int srcSize, const int (*clip)[2]) {
    AxisKey key = {destStep, destExtent, srcStart, srcStep, srcExtent, srcSize, 0, 0};
    if (destExtent <= 0 || srcExtent <= 0) return key;
    if (!clip) {
        key.k1 = destExtent;
        return key;
    }
    const int clipLo = (*clip)[0], clipHi = (*clip)[1];
    // The destination indices inside the clip.
    int64_t k0 = destStep > 0 ? clipLo - destStart : destStart - (clipHi - 1);
    int64_t k1 = destStep > 0 ? clipHi - destStart : destStart - clipLo + 1;
    k0 = std::max<int64_t>(k0, 0);
    k1 = std::min<int64_t>(k1, destExtent);
    if (k0 < k1) key.k0 = k0, key.k1 = k1;
    return key;
}

// The map of one axis, its coordinates counted from the destination's start.
void MapAxis(const AxisKey& key, AxisMap* map) {
    map->first = 0;
    map->count = 0;
    const int64_t k0 = key.k0, k1 = key.k1;
    if (k0 >= k1) return;
    const int64_t d = key.destExtent, s = key.srcExtent, destStep = key.destStep;
    const int64_t srcStart = key.srcStart, srcStep = key.srcStep, srcSize = key.srcSize;
    const int64_t lowCoord = destStep > 0 ? k0 : -(k1 - 1);
    const size_t span = (size_t)(k1 - k0);
    map->lo.assign(span, INT32_MAX);
    map->hi.assign(span, INT32_MIN);
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    auto note = [&](int64_t k, int64_t srcCoord) {
        if (srcCoord < 0 || srcCoord >= srcSize) return;
        const int64_t coord = destStep * k;
        const size_t at = (size_t)(coord - lowCoord);
        map->lo[at] = std::min(map->lo[at], (int)srcCoord);
        map->hi[at] = std::max(map->hi[at], (int)srcCoord);
        lowest = std::min(lowest, coord);
        highest = std::max(highest, coord);
    };
    if (s <= d) {
        // Every destination pixel takes one source pixel.
        for (int64_t k = k0; k < k1; ++k) note(k, srcStart + srcStep * (((2 * k + 1) * s - 1) / (2 * d)));
    } else {
        // Every source pixel falls on one destination pixel; visit those inside the bitmap whose
        // destination is inside the clip.
        int64_t j0 = srcStep > 0 ? -(int64_t)srcStart : (int64_t)srcStart - (srcSize - 1);
        int64_t j1 = srcStep > 0 ? (int64_t)srcSize - srcStart : (int64_t)srcStart + 1;
        j0 = std::max<int64_t>(j0, (2 * k0 * s) / (2 * d));
        j1 = std::min<int64_t>(j1, s);
        for (int64_t j = j0; j < j1; ++j) {
            const int64_t k = ((2 * j + 1) * d - 1) / (2 * s);
            if (k >= k1) break;
            if (k >= k0) note(k, srcStart + srcStep * j);
        }
    }
    if (lowest > highest) return;
    // Only the ends can be empty (the mapping is monotonic): trim them.
    const size_t from = (size_t)(lowest - lowCoord), to = (size_t)(highest - lowCoord) + 1;
    if (from) {
        std::copy(map->lo.begin() + (ptrdiff_t)from, map->lo.begin() + (ptrdiff_t)to, map->lo.begin());
        std::copy(map->hi.begin() + (ptrdiff_t)from, map->hi.begin() + (ptrdiff_t)to, map->hi.begin());
    }
    map->first = (int)lowest;
    map->count = (int)(to - from);
}

// Fetch routines: source columns [c0, c0 + n) of one packed row as 0x00RRGGBB.
using FetchRow = void (*)(const uint8_t* row, int c0, int n, const uint32_t* lut, uint32_t* out);

void Fetch1(const uint8_t* row, int c0, int n, const uint32_t* lut, uint32_t* out) {
    for (int i = 0; i < n; ++i) {
        int c = c0 + i;
        out[i] = lut[(row[c >> 3] >> (7 - (c & 7))) & 1];
    }
}
void Fetch4(const uint8_t* row, int c0, int n, const uint32_t* lut, uint32_t* out) {
    for (int i = 0; i < n; ++i) {
        int c = c0 + i;
        out[i] = lut[(row[c >> 1] >> (c & 1 ? 0 : 4)) & 15];
    }
}
void Fetch8(const uint8_t* row, int c0, int n, const uint32_t* lut, uint32_t* out) {
    const uint8_t* p = row + c0;
    for (int i = 0; i < n; ++i) out[i] = lut[p[i]];
}
void Fetch24(const uint8_t* row, int c0, int n, const uint32_t*, uint32_t* out) {
    const uint8_t* p = row + (size_t)c0 * 3;
    for (int i = 0; i < n; ++i, p += 3) out[i] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
}
void Fetch32(const uint8_t* row, int c0, int n, const uint32_t*, uint32_t* out) {
    const uint8_t* p = row + (size_t)c0 * 4;
    for (int i = 0; i < n; ++i, p += 4) out[i] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
}

// Raster routines: one expanded line onto one destination row, telling what changed.
using RasterRow = RowSpan (*)(uint32_t* dst, const uint32_t* src, int n);

RowSpan CopyRow(uint32_t* dst, const uint32_t* src, int n) {
    CopyPixels(dst, src, n);
    return RowSpan{0, n};
}

FetchRow FetchFor(int bpp) {
    switch (bpp) {
    case 1:
        return Fetch1;
    case 4:
        return Fetch4;
    case 8:
        return Fetch8;
    case 24:
        return Fetch24;
    case 32:
        return Fetch32;
    default:
        return nullptr;
    }
}

RasterRow RasterFor(DWORD rop) {
    switch (rop) {
    case SRCCOPY:
        return CopyRow;
    case SRCPAINT:
        return OrPixels;
    case SRCAND:
        return AndPixels;
    default:
        return nullptr;
    }
}

// `count` copies of `v` (a run of an enlarged pixel).
inline void FillRun(uint32_t* out, int count, uint32_t v) {
#ifdef __SSE2__
    if (count >= 4) {
        const __m128i x = _mm_set1_epi32((int)v);
        for (int k = 0; k + 4 < count; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 4), x);
        return;
    }
#endif
    for (int k = 0; k < count; ++k) out[k] = v;
}

// `n` pixels in runs of `factor` copies of one pixel, the first run `first` long (cut short where
// a clip starts): run k, starting at pixel i, is of pixelAt(i, k).
template <class PixelAt>
void FillRuns(uint32_t* out, int n, int factor, int first, PixelAt pixelAt) {
    first = std::min(first, n);
    FillRun(out, first, pixelAt(0, 0));
    for (int i = first, k = 1; i < n; i += factor, ++k) FillRun(out + i, std::min(factor, n - i), pixelAt(i, k));
}

// Builds the destination line from a converted source line (which starts at source column base).
// Where every destination pixel takes one source pixel (any enlargement, mirrored or not) that
// is one load per pixel; a shrink ANDs together the source pixels that fall on one.
void ExpandLine(const AxisMap& cols, int base, const uint32_t* line, bool single, int factor, uint32_t* out) {
    const int n = cols.count;
    const int* lo = cols.lo.data();
    if (factor > 1) {
        // A whole-number enlargement, mirrored or not: runs of `factor` copies of one pixel, only
        // the first and the last cut short by the clip.
        int first = 1;
        while (first < n && first < factor && lo[first] == lo[0]) ++first;
        FillRuns(out, n, factor, first, [&](int i, int) { return line[lo[i] - base]; });
        return;
    }
    if (factor == 1) {
        // At the bitmap's own width: the line as it is, or mirrored.
        const uint32_t* from = line + (lo[0] - base);
        if (n > 1 && lo[1] > lo[0]) {
            std::copy(from, from + n, out);
        } else {
            for (int i = 0; i < n; ++i) out[i] = from[-i];
        }
        return;
    }
    if (single) {
        for (int i = 0; i < n; ++i) out[i] = line[lo[i] - base];
        return;
    }
    const int* hi = cols.hi.data();
    for (int i = 0; i < n; ++i) {
        uint32_t v = line[lo[i] - base];
        for (int c = lo[i] + 1; c <= hi[i]; ++c) v &= line[c - base];
        out[i] = v;
    }
}

// A colour table as pixels (entries past `used` are black), and a number that names that
// conversion. The last few tables stay converted: the saver draws from the same two sheets all
// the time, and a table is compared in far less time than it is converted.
struct ColourTable {
    const uint32_t* pixels;
    uint64_t id;
};
ColourTable ConvertedColourTable(const uint8_t* table, int used) {
    struct Converted {
        int used = -1;
        uint64_t id = 0;
        uint8_t table[256 * 4];
        uint32_t pixels[256];
    };
    static thread_local Converted cache[4];
    static thread_local int next = 0;
    static thread_local uint64_t made = 0;
    const size_t bytes = (size_t)used * 4;
    for (const Converted& c : cache)
        if (c.used == used && memcmp(c.table, table, bytes) == 0) return {c.pixels, c.id};
    Converted& c = cache[next];
    next = (next + 1) % 4;
    c.used = used;
    c.id = ++made;
    memcpy(c.table, table, bytes);
    std::fill(c.pixels, c.pixels + 256, 0u);
    for (int i = 0; i < used; ++i)
        c.pixels[i] = (uint32_t)table[i * 4] | (uint32_t)table[i * 4 + 1] << 8 | (uint32_t)table[i * 4 + 2] << 16;
    return {c.pixels, c.id};
}

// What a blit's lines are made from, but for the source bytes themselves: where the bitmap lies
// and how it is laid out, its colour table, and both axes.
struct LinesKey {
    uint64_t bits;
    int64_t stride, bitCount, width, height, topDown;
    uint64_t colourTable;
    AxisKey cols, rows;
};
static_assert(sizeof(LinesKey) == 7 * 8 + 2 * sizeof(AxisKey), "LinesKey is compared as bytes");

bool operator==(const LinesKey& a, const LinesKey& b) { return memcmp(&a, &b, sizeof a) == 0; }

struct LinesKeyHash {
    size_t operator()(const LinesKey& k) const {
        uint64_t h = 1469598103934665603ull;
        const uint64_t* words = reinterpret_cast<const uint64_t*>(&k);
        for (size_t i = 0; i < sizeof k / 8; ++i) h = (h ^ words[i]) * 1099511628211ull;
        return (size_t)(h ^ (h >> 29));
    }
};

// The source bytes a blit reads: bytes [byteLo, byteLo + byteCount) of the source lines
// [lineLo, lineHi] (counted from the bitmap's bottom).
struct SourceBytes {
    int lineLo = 0, lineHi = -1;
    int64_t byteLo = 0, byteCount = 0;
};

// A blit's lines, with the geometry that placed them.
struct MadeLines {
    SourceBytes read;
    std::vector<uint8_t> source;                         // the bytes they were made from
    int colFirst = 0, rowFirst = 0, cols = 0, rows = 0;  // counted from the destination's start
    std::shared_ptr<const BlitLines> lines;
    std::list<LinesKey>::iterator place;  // in the cache's order of use
    size_t Bytes() const { return source.size() + lines->lines.size() * 4 + lines->lineOfRow.size() * 4; }
};

// Blits of the same source pixels with the same geometry draw the same lines again: a sprite's
// frames come back tick after tick, at every place on the screen. Lines are kept up to a budget,
// the least recently used given up first, and are used again only while the source bytes they
// were made from are still the same.
class LinesCache {
public:
    static constexpr size_t kBudget = 2u << 20;
    // The most pixels of lines a blit may have to be kept.
    static constexpr int64_t kLargestPixels = 8192;
    // The widest and the tallest destination whose lines may be kept.
    static constexpr int kLargestExtent = 2048;

    template <typename RowAt>
    const MadeLines* Find(const LinesKey& key, RowAt rowAt) {
        auto it = made_.find(key);
        if (it == made_.end()) return nullptr;
        MadeLines& m = it->second;
        const uint8_t* kept = m.source.data();
        for (int r = m.read.lineLo; r <= m.read.lineHi; ++r, kept += m.read.byteCount) {
            if (memcmp(rowAt(r) + m.read.byteLo, kept, (size_t)m.read.byteCount) != 0) {
                Drop(it);
                return nullptr;
            }
        }
        order_.splice(order_.begin(), order_, m.place);
        return &m;
    }

    template <typename RowAt>
    void Keep(const LinesKey& key, MadeLines made, RowAt rowAt) {
        made.source.resize((size_t)((made.read.lineHi - made.read.lineLo + 1) * made.read.byteCount));
        uint8_t* to = made.source.data();
        for (int r = made.read.lineLo; r <= made.read.lineHi; ++r, to += made.read.byteCount)
            memcpy(to, rowAt(r) + made.read.byteLo, (size_t)made.read.byteCount);
        const size_t bytes = made.Bytes();
        if (auto it = made_.find(key); it != made_.end()) Drop(it);
        while (bytes_ + bytes > kBudget && !order_.empty()) Drop(made_.find(order_.back()));
        bytes_ += bytes;
        order_.push_front(key);
        made.place = order_.begin();
        made_.emplace(key, std::move(made));
    }

    void Clear() {
        made_.clear();
        order_.clear();
        bytes_ = 0;
    }

private:
    using Map = std::unordered_map<LinesKey, MadeLines, LinesKeyHash>;
    void Drop(Map::iterator it) {
        bytes_ -= it->second.Bytes();
        order_.erase(it->second.place);
        made_.erase(it);
    }
    Map made_;
    std::list<LinesKey> order_;  // the most recently used first
    size_t bytes_ = 0;
};

LinesCache& TheLinesCache() {
    static thread_local LinesCache cache;
    return cache;
}

}  // namespace

const uint32_t* BlitPart::Enlarged(int i) const {
    const int line = lines->lineOfRow[(size_t)(y + i)];
    const int f = lines->factor;
    const uint32_t* kept = lines->lines.data() + (size_t)line * (size_t)(lines->width / f);
    if (line != enlargedLine_) {
        // Runs of f copies, the first one cut where the part starts.
        enlarged_.resize((size_t)width);
        const uint32_t* from = kept + x / f;
        FillRuns(enlarged_.data(), width, f, f - x % f, [&](int, int k) { return from[k]; });
        enlargedLine_ = line;
    }
    return enlarged_.data();
}

void GdiForgetBlitLines() { TheLinesCache().Clear(); }

void GdiRunMask(HeldMask& mask) {
    const int width = mask.area.right - mask.area.left, rows = mask.area.bottom - mask.area.top;
    BandedWrites writes(mask.target, mask.area.top, rows);
    for (int i = 0; i < rows; ++i)
        writes.Row(i, mask.area.left,
                   OrPixels(mask.target.view.Row(mask.area.top + i) + mask.area.left, mask.part.Row(i), width));
    mask.part.lines.reset();
}

int StretchDIBits(HDC dc, int dstX, int dstY, int dstWidth, int dstHeight, int srcX, int srcY, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!bits || !info || usage != DIB_RGB_COLORS) return 0;
    // Callers hand over packed bitmaps wherever they lie, so the header is copied rather than read
    // in place (behind a BMP file header it is not aligned).
    BITMAPINFOHEADER h;
    memcpy(&h, info, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB || h.biPlanes != 1) return 0;
    FetchRow fetch = FetchFor(h.biBitCount);
    RasterRow raster = RasterFor(rop);
    if (!fetch || !raster) return 0;
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (width <= 0 || height <= 0) return 0;
    // A mask pass held back is taken out here: this call either joins it or runs it first, and
    // runs it on the way out when it draws nothing.
    struct Settle {
        HeldMask& mask;
        bool pending;
        ~Settle() { Now(); }
        void Now() {
            if (pending) pending = false, GdiRunMask(mask);
        }
    } settle{GdiHeldMask(), false};
    HeldMask& held = settle.mask;
    settle.pending = held.held;
    held.held = false;
    DrawTarget target;
    if (!GdiResolveTarget(dc, &target, false)) {
        GdiRunHeldCopy();
        return 0;
    }
    const int64_t stride = (((int64_t)width * h.biBitCount + 31) / 32) * 4;
    const uint8_t* pixels = static_cast<const uint8_t*>(bits);
    ColourTable lut = {nullptr, 0};
    if (h.biBitCount <= 8) {
        const int entries = 1 << h.biBitCount;
        const int used = h.biClrUsed && (int)h.biClrUsed < entries ? (int)h.biClrUsed : entries;
        lut = ConvertedColourTable(reinterpret_cast<const uint8_t*>(info) + h.biSize, used);
    }

    // Source lines are addressed from the bottom of the picture whatever the storage order.
    auto lineAt = [&](int fromBottom) {
        return pixels + stride * (h.biHeight < 0 ? height - 1 - fromBottom : fromBottom);
    };

    // A negative extent runs the other way from its start, which is itself covered: x c with
    // width -w is c, c - 1, ..., c - w + 1, in the source and in the destination alike.
    if (srcWidth == INT32_MIN || srcHeight == INT32_MIN || dstWidth == INT32_MIN || dstHeight == INT32_MIN) return 0;
    const int absSrcWidth = srcWidth < 0 ? -srcWidth : srcWidth;
    const int absSrcHeight = srcHeight < 0 ? -srcHeight : srcHeight;
    const int absDstWidth = dstWidth < 0 ? -dstWidth : dstWidth;
    const int absDstHeight = dstHeight < 0 ? -dstHeight : dstHeight;
    // The source's lowest line (counted from the bitmap's bottom) and its leftmost column.
    const int64_t sBottom = srcHeight < 0 ? (int64_t)srcY + srcHeight + 1 : srcY;
    const int64_t sLeft = srcWidth < 0 ? (int64_t)srcX - absSrcWidth + 1 : srcX;
    // The platform reports the bitmap's lines unless the source rectangle misses the bitmap.
    const bool missed = sLeft >= width || sLeft + absSrcWidth <= 0 || sBottom >= height ||
                        sBottom + absSrcHeight <= 0 || absSrcWidth == 0 || absSrcHeight == 0;
    // Clip the destination to the target first; nothing outside it is ever visited. Rows run down
    // the destination from the source's top line, or up from its bottom one when the source
    // height is negative.
    const int64_t destX = (int64_t)target.originX + dstX, destY = (int64_t)target.originY + dstY;
    const int clipX[2] = {(int)target.clip.left, (int)target.clip.right};
    const int clipY[2] = {(int)target.clip.top, (int)target.clip.bottom};
    auto keyOf = [&](bool clipped) {
        return LinesKey{
            (uint64_t) reinterpret_cast<uintptr_t>(pixels),
            stride,
            h.biBitCount,
            width,
            height,
            h.biHeight < 0,
            lut.id,
            KeyOf(destX, dstWidth < 0 ? -1 : 1, absDstWidth, srcX, srcWidth < 0 ? -1 : 1, absSrcWidth, width,
                  clipped ? &clipX : nullptr),
            KeyOf(destY, dstHeight < 0 ? -1 : 1, absDstHeight, srcHeight < 0 ? sBottom : sBottom + absSrcHeight - 1,
                  srcHeight < 0 ? 1 : -1, absSrcHeight, height, clipped ? &clipY : nullptr)};
    };
    LinesKey key = keyOf(true);
    if (key.cols.k0 >= key.cols.k1 || key.rows.k0 >= key.rows.k1) return missed ? 0 : height;

    // A blit of a sprite's size makes all its lines, clipped or not, and keeps them while the
    // bitmap's bytes stay the same (not with damage tracking off, which draws everything afresh):
    // the same frame drawn again anywhere takes the part of them inside its clip.
    LinesCache& cache = TheLinesCache();
    // Kept, a whole-number enlargement's lines are as wide as the source.
    const bool whole = absDstWidth >= absSrcWidth && absDstWidth % absSrcWidth == 0;
    // (All its lines are made, so its destination must be a sprite's size too.)
    const bool keep = SurfaceDamage::Enabled() && absDstWidth <= LinesCache::kLargestExtent &&
                      absDstHeight <= LinesCache::kLargestExtent &&
                      (int64_t)(whole ? absSrcWidth : absDstWidth) * std::min(absDstHeight, absSrcHeight) <=
                          LinesCache::kLargestPixels;
    if (keep) key = keyOf(false);
    const MadeLines* found = keep ? cache.Find(key, lineAt) : nullptr;
    MadeLines made;
    if (!found) {
        static thread_local AxisMap cols, rows;
        static thread_local std::vector<uint32_t> line, more;
        static thread_local std::shared_ptr<BlitLines> spare;
        MapAxis(key.cols, &cols);
        MapAxis(key.rows, &rows);
        if (cols.count == 0 || rows.count == 0) return missed ? 0 : height;
        int colMin = cols.lo[0], colMax = cols.hi[0];
        for (int i = 0; i < cols.count; ++i) {
            colMin = std::min(colMin, cols.lo[(size_t)i]);
            colMax = std::max(colMax, cols.hi[(size_t)i]);
        }
        const int lineWidth = colMax - colMin + 1;
        const bool single = cols.Single();
        const int factor = single && absDstWidth % absSrcWidth == 0 ? absDstWidth / absSrcWidth : 0;
        line.resize((size_t)lineWidth);
        more.resize((size_t)lineWidth);
        // Lines not kept are made in the same buffers each time.
        std::shared_ptr<BlitLines> out =
            !keep && spare && spare.use_count() == 1 ? spare : std::make_shared<BlitLines>();
        if (!keep) spare = out;
        // Kept, lines of a whole-number enlargement hold one pixel for each run of `factor`: the
        // map's runs start at its first pixel (it covers the whole destination, trimmed only by
        // whole source pixels outside the bitmap).
        int kept = keep && factor > 1 && cols.count % factor == 0 ? factor : 1;
        for (int i = 0; kept > 1 && i < cols.count; ++i)
            if (cols.lo[(size_t)i] != cols.lo[(size_t)(i - i % kept)]) kept = 1;
        const int keptWidth = cols.count / kept;
        // Rows that take the same source lines as the row above share its line.
        auto newLine = [&](int i) {
            return i == 0 || rows.lo[(size_t)i] != rows.lo[(size_t)i - 1] ||
                   rows.hi[(size_t)i] != rows.hi[(size_t)i - 1];
        };
        int distinct = 0;
        for (int i = 0; i < rows.count; ++i) distinct += newLine(i);
        out->width = cols.count;
        out->factor = kept;
        out->lines.resize((size_t)distinct * (size_t)keptWidth);
        out->lineOfRow.resize((size_t)rows.count);
        int lineLo = INT32_MAX, lineHi = INT32_MIN;
        int lines = 0;
        for (int i = 0; i < rows.count; ++i) {
            const int lo = rows.lo[(size_t)i], hi = rows.hi[(size_t)i];
            if (newLine(i)) {
                fetch(lineAt(lo), colMin, lineWidth, lut.pixels, line.data());
                for (int r = lo + 1; r <= hi; ++r) {
                    fetch(lineAt(r), colMin, lineWidth, lut.pixels, more.data());
                    for (int k = 0; k < lineWidth; ++k) line[(size_t)k] &= more[(size_t)k];
                }
                uint32_t* to = out->lines.data() + (size_t)lines * (size_t)keptWidth;
                if (kept > 1) {
                    for (int k = 0; k < keptWidth; ++k) to[k] = line[(size_t)(cols.lo[(size_t)(k * kept)] - colMin)];
                } else {
                    ExpandLine(cols, colMin, line.data(), single, factor, to);
                }
                lineLo = std::min(lineLo, lo);
                lineHi = std::max(lineHi, hi);
                ++lines;
            }
            out->lineOfRow[(size_t)i] = lines - 1;
        }
        made.read = {lineLo, lineHi, (int64_t)colMin * h.biBitCount / 8,
                     ((int64_t)(colMax + 1) * h.biBitCount + 7) / 8 - (int64_t)colMin * h.biBitCount / 8};
        made.colFirst = cols.first;
        made.rowFirst = rows.first;
        made.cols = cols.count;
        made.rows = rows.count;
        made.lines = std::move(out);
        found = &made;
    }
    // The part inside the clip.
    BlitPart part;
    part.lines = found->lines;
    const int64_t foundLeft = destX + found->colFirst, foundTop = destY + found->rowFirst;
    const int64_t left = std::max<int64_t>(foundLeft, target.clip.left);
    const int64_t right = std::min<int64_t>(foundLeft + found->cols, target.clip.right);
    const int64_t top = std::max<int64_t>(foundTop, target.clip.top);
    const int64_t bottom = std::min<int64_t>(foundTop + found->rows, target.clip.bottom);
    if (found == &made && keep) cache.Keep(key, std::move(made), lineAt);
    if (left >= right || top >= bottom) return missed ? 0 : height;
    part.x = (int)(left - foundLeft);
    part.y = (int)(top - foundTop);
    part.width = (int)(right - left);
    const int colFirst = (int)left, rowFirst = (int)top;
    const int colCount = (int)(right - left), rowCount = (int)(bottom - top);

    // An image pass over the pixels of the mask pass held back joins it; a mask pass onto a
    // bitmap only GDI writes is held back for the image pass that usually follows.
    const RECT area = {colFirst, rowFirst, colFirst + colCount, rowFirst + rowCount};
    const bool join =
        rop == SRCAND && settle.pending && held.target.view.pixels == target.view.pixels && SameRect(held.area, area);
    const bool hold =
        !join && rop == SRCPAINT && !target.screen && target.damage->Tracked() && SurfaceDamage::Enabled();
    if (hold) {
        // The held copy under these pixels goes first; the rest stays held.
        GdiRunHeldCopyWithin(target.view, area);
    } else if (!join) {
        GdiRunHeldCopy();
    }
    // (A joining image pass needs none: its mask pass, over the same pixels, had it run there.)
    if (join) {
        settle.pending = false;
    } else {
        settle.Now();
    }
    if (hold) {
        held.target = target;
        held.area = area;
        held.part = std::move(part);
        held.held = true;
        return height;
    }
    BandedWrites writes(target, rowFirst, rowCount);
    for (int i = 0; i < rowCount; ++i) {
        uint32_t* row = target.view.Row(rowFirst + i) + colFirst;
        if (i + kPrefetchRows < rowCount)
            PrefetchPixels(target.view.Row(rowFirst + i + kPrefetchRows) + colFirst, colCount);
        writes.Row(
            i, colFirst,
            join ? OrAndPixels(row, held.part.Row(i), part.Row(i), colCount) : raster(row, part.Row(i), colCount));
    }
    if (join) held.part.lines.reset();
    return height;
}
