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
