// Row routines (see gdi_rows.h). Each has a plain form and, on x86, SSE2 (always there on x86-64)
// and AVX2 forms; the AVX2 ones are chosen once, when the processor reports it.
#include "gdi_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The vector forms are built only under this macro. Each carries its own target attribute, so the
// rest of the file needs no special instruction flags and the choice among them is left to run
// time.
#define CHIBI_X86_ROWS 1
#endif

namespace {

using FillRoutine = void (*)(uint32_t*, uint32_t, int);
using CombineRoutine = RowSpan (*)(uint32_t*, const uint32_t*, int);

// Or and Xor leave a pixel as it is where the source is 0: those blocks are not even read, so
// the transparent surroundings of a sprite's mask cost no memory traffic on the destination.
// Every routine writes back only the blocks whose pixels change (And with a sprite's white
// surround changes nothing), and notes the first and the last of them.
struct Or {
    // d | 0 is d, so a block whose source is all zero can be skipped before its destination is
    // loaded.
    static constexpr bool kZeroKeeps = true;
    static uint32_t Apply(uint32_t d, uint32_t s) { return d | s; }
#ifdef CHIBI_X86_ROWS
    __attribute__((target("sse2"))) static __m128i Apply(__m128i d, __m128i s) { return _mm_or_si128(d, s); }
    __attribute__((target("avx2"))) static __m256i Apply(__m256i d, __m256i s) { return _mm256_or_si256(d, s); }
#endif
};
struct And {
    // d & 0 is 0, so a zero source clears the pixel. Skipping such blocks would leave old pixels
    // standing.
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
// The changed blocks [first, last), gathered as the blocks are visited in order.
struct SpanNote {
    // -1 means that nothing has changed yet, since 0 is a valid start.
    int first = -1, last = -1;
    // Calls must come in ascending order, because `last` is simply overwritten. Unchanged blocks
    // between two changed ones end up inside the span: (4, 8) and then (16, 20) give [4, 20).
    void Changed(int from, int to) {
        if (first < 0) first = from;
        last = to;
    }
    // An untouched note becomes {0, 0}, which RowSpan::Empty reports as empty, so the -1 never
    // reaches a caller.
    RowSpan Span() const { return first < 0 ? RowSpan{0, 0} : RowSpan{first, last}; }
};

// Finishes a run one pixel at a time from `i`. The vector forms call it for what their blocks
// leave over, and CombinePlain for the whole run with `i` at 0.
template <class Op>
void CombineTail(uint32_t* dst, const uint32_t* src, int i, int n, SpanNote* note) {
    for (; i < n; ++i) {
        const uint32_t r = Op::Apply(dst[i], src[i]);
        if (r == dst[i]) continue;
        dst[i] = r;
        note->Changed(i, i + 1);
    }
}

template <class Op>
RowSpan CombinePlain(uint32_t* dst, const uint32_t* src, int n) {
    SpanNote note;
    CombineTail<Op>(dst, src, 0, n, &note);
    return note.Span();
}

#ifdef CHIBI_X86_ROWS
__attribute__((target("sse2"))) void FillSse2(uint32_t* dst, uint32_t value, int n) {
    const __m128i v = _mm_set1_epi32((int)value);
    int i = 0;
    // Unaligned stores, because a run may start at any pixel of a row and not just on a 16-byte
    // boundary.
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    for (; i < n; ++i) dst[i] = value;
}
__attribute__((target("avx2"))) void FillAvx2(uint32_t* dst, uint32_t value, int n) {
    const __m256i v = _mm256_set1_epi32((int)value);
    int i = 0;
    // With n = 31 this loop fills 16 pixels, the next 8, the single SSE2 store 4 and the last loop
    // 3.
    for (; i + 16 <= n; i += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), v);
    }
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
    // Fewer than 8 pixels remain here, so one block of four is enough. The comma keeps the advance
    // of `i` under the same condition as the store.
    if (i + 4 <= n) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_castsi256_si128(v)), i += 4;
    for (; i < n; ++i) dst[i] = value;
}
// Combines the four pixels at `i`, which must all lie within the run. CombineAvx2 uses it too, for
// a remainder of four or more.
template <class Op>
__attribute__((target("sse2"))) void Combine4(uint32_t* dst, const uint32_t* src, int i, SpanNote* note) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i zero = _mm_setzero_si128();
    // The mask has one bit for each of the 16 bytes, so 0xFFFF means that all four source pixels
    // are 0.
    if (Op::kZeroKeeps && _mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) return;
    const __m128i was = _mm_loadu_si128(d);
    const __m128i r = Op::Apply(was, s);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(r, was)) == 0xFFFF) return;
    _mm_storeu_si128(d, r);
    // The whole block is noted even if one pixel of it changed, so the span can be up to three
    // pixels wider at either end than the plain form's.
    note->Changed(i, i + 4);
}
template <class Op>
__attribute__((target("sse2"))) RowSpan CombineSse2(uint32_t* dst, const uint32_t* src, int n) {
    SpanNote note;
    int i = 0;
    for (; i + 4 <= n; i += 4) Combine4<Op>(dst, src, i, &note);
    CombineTail<Op>(dst, src, i, n, &note);
    return note.Span();
}
template <class Op>
__attribute__((target("avx2"))) RowSpan CombineAvx2(uint32_t* dst, const uint32_t* src, int n) {
    SpanNote note;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // testz of a value with itself is true only when all its bits are 0.
        if (Op::kZeroKeeps && _mm256_testz_si256(s, s)) continue;
        const __m256i was = _mm256_loadu_si256(d);
        const __m256i r = Op::Apply(was, s);
        // The exclusive or is 0 exactly where a pixel kept its value, so an all-zero `diff` means
        // the store can be left out.
        const __m256i diff = _mm256_xor_si256(r, was);
        if (_mm256_testz_si256(diff, diff)) continue;
        _mm256_storeu_si256(d, r);
        note.Changed(i, i + 8);
    }
    if (i + 4 <= n) Combine4<Op>(dst, src, i, &note), i += 4;
    CombineTail<Op>(dst, src, i, n, &note);
    return note.Span();
}
#endif

// The or must come before the and. Over 0x00123456, mask 0x00FFFFFF with image 0x00CC8844 gives
// the image pixel, while mask 0 with image 0x00FFFFFF keeps 0x00123456.
void OrAndTail(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int i, int n, SpanNote* note) {
    for (; i < n; ++i) {
        const uint32_t r = (dst[i] | mask[i]) & image[i];
        if (r == dst[i]) continue;
        dst[i] = r;
        note->Changed(i, i + 1);
    }
}
RowSpan OrAndPlain(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int n) {
    SpanNote note;
    OrAndTail(dst, mask, image, 0, n, &note);
    return note.Span();
}
#ifdef CHIBI_X86_ROWS
// There is no early exit for a zero mask as in Combine4: the image can still clear bits, so the
// destination has to be read.
__attribute__((target("sse2"))) void OrAnd4(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int i,
                                            SpanNote* note) {
    __m128i* d = reinterpret_cast<__m128i*>(dst + i);
    const __m128i was = _mm_loadu_si128(d);
    const __m128i r = _mm_and_si128(_mm_or_si128(was, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + i)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(r, was)) == 0xFFFF) return;
    _mm_storeu_si128(d, r);
    note->Changed(i, i + 4);
}
__attribute__((target("sse2"))) RowSpan OrAndSse2(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int n) {
    SpanNote note;
    int i = 0;
    for (; i + 4 <= n; i += 4) OrAnd4(dst, mask, image, i, &note);
    OrAndTail(dst, mask, image, i, n, &note);
    return note.Span();
}
__attribute__((target("avx2"))) RowSpan OrAndAvx2(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int n) {
    SpanNote note;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        const __m256i was = _mm256_loadu_si256(d);
        const __m256i r =
            _mm256_and_si256(_mm256_or_si256(was, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i))),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(image + i)));
        const __m256i diff = _mm256_xor_si256(r, was);
        if (_mm256_testz_si256(diff, diff)) continue;
        _mm256_storeu_si256(d, r);
        note.Changed(i, i + 8);
    }
    // At most 7 pixels remain: one block of four if it fits, then up to three singles.
    if (i + 4 <= n) OrAnd4(dst, mask, image, i, &note), i += 4;
    OrAndTail(dst, mask, image, i, n, &note);
    return note.Span();
}
#endif

using OrAndRoutine = RowSpan (*)(uint32_t*, const uint32_t*, const uint32_t*, int);

// Starts with the plain forms and replaces all five pointers together, so a processor with neither
// extension keeps a complete working set.
struct Routines {
    FillRoutine fill = FillPlain;
    CombineRoutine orRow = CombinePlain<Or>, andRow = CombinePlain<And>, xorRow = CombinePlain<Xor>;
    OrAndRoutine orAndRow = OrAndPlain;
    Routines() {
#ifdef CHIBI_X86_ROWS
        // Fills in the processor data that the checks below read. It is called explicitly because
        // a first use during static initialisation could come before the runtime has done so.
        __builtin_cpu_init();
        // The wider set is tested first, since a processor with AVX2 also reports SSE2.
        if (__builtin_cpu_supports("avx2")) {
            fill = FillAvx2;
            orRow = CombineAvx2<Or>, andRow = CombineAvx2<And>, xorRow = CombineAvx2<Xor>;
            orAndRow = OrAndAvx2;
        } else if (__builtin_cpu_supports("sse2")) {
            fill = FillSse2;
            orRow = CombineSse2<Or>, andRow = CombineSse2<And>, xorRow = CombineSse2<Xor>;
            orAndRow = OrAndSse2;
        }
#endif
    }
};

// The static is built on the first call, and the language makes that initialisation safe between
// threads. It is const, so later calls only read it.
const Routines& Chosen() {
    static const Routines routines;
    return routines;
}

}  // namespace

// With n of 0 or less no loop in any form runs: nothing is written, and the combining routines
// below return an empty span.
void FillPixels(uint32_t* dst, uint32_t value, int n) { Chosen().fill(dst, value, n); }
RowSpan OrPixels(uint32_t* dst, const uint32_t* src, int n) { return Chosen().orRow(dst, src, n); }
RowSpan AndPixels(uint32_t* dst, const uint32_t* src, int n) { return Chosen().andRow(dst, src, n); }
RowSpan XorPixels(uint32_t* dst, const uint32_t* src, int n) { return Chosen().xorRow(dst, src, n); }
// The span compares the final pixel with the original one, so a pixel that the mask alters and the
// image restores counts as unchanged. Two separate passes would report it in both.
RowSpan OrAndPixels(uint32_t* dst, const uint32_t* mask, const uint32_t* image, int n) {
    return Chosen().orAndRow(dst, mask, image, n);
}
