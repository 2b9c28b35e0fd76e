// The row routines every blit and fill of the Linux GDI ends in: a run of 32-bit pixels copied,
// filled or combined with a raster operation. They pick the widest vector instructions the
// processor has, once, and fall back to plain loops elsewhere.
#pragma once
#include <stdint.h>
#include <string.h>

// The pixels [first, last) of a run that a routine may have changed: every pixel outside them is
// as it was. Empty (first >= last) when the routine changed nothing.
struct RowSpan {
    int first;
    int last;
    bool Empty() const { return first >= last; }
};

// The rows a blit changed, gathered into one rectangle as wide as their changes: a blit notes
// its changes a band of rows at a time.
struct ChangeBand {
    int top = -1, bottom = 0, left = 0, right = 0;
    bool Empty() const { return top < 0; }
    // Row `y` changed in [x + span.first, x + span.last).
    void Note(int x, int y, RowSpan span) {
        if (span.Empty()) return;
        if (top < 0) {
            top = y, left = x + span.first, right = x + span.last;
        } else {
            if (x + span.first < left) left = x + span.first;
            if (x + span.last > right) right = x + span.last;
        }
        bottom = y + 1;
    }
};

// Asks for a run of pixels to be brought into the cache: a sprite's blit walks rows that lie a
// screen's width apart, which the processor does not foresee, so it asks for a row a few rows
// ahead of the one it works on. (Copies gain nothing from it.)
constexpr int kPrefetchRows = 4;
inline void PrefetchPixels(const uint32_t* p, int n) {
    const char* bytes = reinterpret_cast<const char*>(p);
    for (int b = 0; b < n * 4; b += 64) __builtin_prefetch(bytes + b, 1);
}

inline void CopyPixels(uint32_t* dst, const uint32_t* src, int n) {
    if (n > 0) memcpy(dst, src, (size_t)n * sizeof *dst);
}

void FillPixels(uint32_t* dst, uint32_t value, int n);
// dst[i] = dst[i] | src[i], & and ^ likewise. The two runs do not overlap. A pixel that keeps
// its value is not written, and the span tells which part of the run changed.
RowSpan OrPixels(uint32_t* dst, const uint32_t* src, int n);
RowSpan AndPixels(uint32_t* dst, const uint32_t* src, int n);
RowSpan XorPixels(uint32_t* dst, const uint32_t* src, int n);
// dst[i] = (dst[i] | mask[i]) & image[i]: a mask pass and an image pass in one.
RowSpan OrAndPixels(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int n);
