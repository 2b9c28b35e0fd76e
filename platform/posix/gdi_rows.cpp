// Row routines (see gdi_rows.h). Each has a plain form and, on x86, SSE2 (always there on x86-64)
// and AVX2 forms; the AVX2 ones are chosen once, when the processor reports it.
#include "gdi_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CHIBI_X86_ROWS 1
#endif

namespace {

using FillRoutine = void (*)(uint32_t*, uint32_t, int);
using CombineRoutine = void (*)(uint32_t*, const uint32_t*, int);

// Or and Xor leave a pixel as it is where the source is 0: those blocks are not even read, so
// the transparent surroundings of a sprite's mask cost no memory traffic on the destination.
struct Or {
    static constexpr bool kZeroKeeps = true;
    static uint32_t Apply(uint32_t d, uint32_t s) { return d | s; }
#ifdef CHIBI_X86_ROWS
    __attribute__((target("sse2"))) static __m128i Apply(__m128i d, __m128i s) { return _mm_or_si128(d, s); }
    __attribute__((target("avx2"))) static __m256i Apply(__m256i d, __m256i s) { return _mm256_or_si256(d, s); }
#endif
};
struct And {
    static constexpr bool kZeroKeeps = false;
    static uint32_t Apply(uint32_t d, uint32_t s) { return d & s; }
#ifdef CHIBI_X86_ROWS
    __attribute__((target("sse2"))) static __m128i Apply(__m128i d, __m128i s) { return _mm_and_si128(d, s); }
    __attribute__((target("avx2"))) static __m256i Apply(__m256i d, __m256i s) { return _mm256_and_si256(d, s); }
#endif
};
struct Xor {
    static constexpr bool kZeroKeeps = true;
    static uint32_t Apply(uint32_t d, uint32_t s) { return d ^ s; }
#ifdef CHIBI_X86_ROWS
    __attribute__((target("sse2"))) static __m128i Apply(__m128i d, __m128i s) { return _mm_xor_si128(d, s); }
    __attribute__((target("avx2"))) static __m256i Apply(__m256i d, __m256i s) { return _mm256_xor_si256(d, s); }
#endif
};

void FillPlain(uint32_t* dst, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) dst[i] = value;
}
template <class Op>
void CombinePlain(uint32_t* dst, const uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) dst[i] = Op::Apply(dst[i], src[i]);
}

#ifdef CHIBI_X86_ROWS
__attribute__((target("sse2"))) void FillSse2(uint32_t* dst, uint32_t value, int n) {
    const __m128i v = _mm_set1_epi32((int)value);
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    for (; i < n; ++i) dst[i] = value;
}
__attribute__((target("avx2"))) void FillAvx2(uint32_t* dst, uint32_t value, int n) {
    const __m256i v = _mm256_set1_epi32((int)value);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), v);
    }
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    if (i + 4 <= n) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(v)), i += 4;
    for (; i < n; ++i) dst[i] = value;
}
template <class Op>
__attribute__((target("sse2"))) void CombineSse2(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(d, Op::Apply(_mm_loadu_si128(d), s));
    }
    for (; i < n; ++i) dst[i] = Op::Apply(dst[i], src[i]);
}
template <class Op>
__attribute__((target("avx2"))) void CombineAvx2(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (Op::kZeroKeeps && _mm256_testz_si256(s, s)) continue;
        _mm256_storeu_si256(d, Op::Apply(_mm256_loadu_si256(d), s));
    }
    if (i + 4 <= n) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(d, Op::Apply(_mm_loadu_si128(d), s));
        i += 4;
    }
    for (; i < n; ++i) dst[i] = Op::Apply(dst[i], src[i]);
}
#endif

struct Routines {
    FillRoutine fill = FillPlain;
    CombineRoutine orRow = CombinePlain<Or>, andRow = CombinePlain<And>, xorRow = CombinePlain<Xor>;
    Routines() {
#ifdef CHIBI_X86_ROWS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            fill = FillAvx2;
            orRow = CombineAvx2<Or>, andRow = CombineAvx2<And>, xorRow = CombineAvx2<Xor>;
        } else if (__builtin_cpu_supports("sse2")) {
            fill = FillSse2;
            orRow = CombineSse2<Or>, andRow = CombineSse2<And>, xorRow = CombineSse2<Xor>;
        }
#endif
    }
};

const Routines& Chosen() {
    static const Routines routines;
    return routines;
}

}  // namespace

void FillPixels(uint32_t* dst, uint32_t value, int n) { Chosen().fill(dst, value, n); }
void OrPixels(uint32_t* dst, const uint32_t* src, int n) { Chosen().orRow(dst, src, n); }
void AndPixels(uint32_t* dst, const uint32_t* src, int n) { Chosen().andRow(dst, src, n); }
void XorPixels(uint32_t* dst, const uint32_t* src, int n) { Chosen().xorRow(dst, src, n); }
