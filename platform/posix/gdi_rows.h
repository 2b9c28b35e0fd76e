// The row routines every blit and fill of the Linux GDI ends in: a run of 32-bit pixels copied,
// filled or combined with a raster operation. They pick the widest vector instructions the
// processor has, once, and fall back to plain loops elsewhere.
#pragma once
#include <stdint.h>
#include <string.h>

inline void CopyPixels(uint32_t* dst, const uint32_t* src, int n) {
    if (n > 0) memcpy(dst, src, (size_t)n * sizeof *dst);
}
void FillPixels(uint32_t* dst, uint32_t value, int n);
// dst[i] = dst[i] | src[i], & and ^ likewise. The two runs do not overlap.
void OrPixels(uint32_t* dst, const uint32_t* src, int n);
void AndPixels(uint32_t* dst, const uint32_t* src, int n);
void XorPixels(uint32_t* dst, const uint32_t* src, int n);
