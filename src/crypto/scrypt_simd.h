// The vector ROMix of the scrypt proof of work, written once for the files built with
// processor-specific flags (scrypt_sse2.cpp, scrypt_avx2.cpp, scrypt_avx512.cpp); everything here
// has internal linkage. Each 16-word half of the block is kept as four vectors holding its
// diagonals, so that a column round and a row round each work on whole vectors:
//   a = (x0, x5, x10, x15)  b = (x12, x1, x6, x11)  c = (x8, x13, x2, x7)  d = (x4, x9, x14, x3).
// The scratchpad is kept in that layout too; word 0 of each half (x0, and X16 for Integerify)
// stays in lane 0 of a. The block stays in registers from the first mixing step to the last.
#ifndef ZORVANE_CRYPTO_SCRYPT_SIMD_H
#define ZORVANE_CRYPTO_SCRYPT_SIMD_H

#include "crypto/block_lanes.h"

#include <immintrin.h>

#include <cstdint>

namespace scrypt_backend {
namespace {

constexpr unsigned kN = 1024;
constexpr int kDiagonal[16] = {0, 5, 10, 15, 12, 1, 6, 11, 8, 13, 2, 7, 4, 9, 14, 3};

template <int N>
ZORVANE_CRYPTO_INLINE __m128i Rotl(__m128i x)
{
#ifdef __AVX512VL__
    return _mm_rol_epi32(x, N);
#else
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
#endif
}

// One 16-word half of the block in the diagonal layout.
struct Half {
    __m128i a, b, c, d;
};

ZORVANE_CRYPTO_INLINE void XorInto(Half& h, const Half& q)
{
    h.a = _mm_xor_si128(h.a, q.a);
    h.b = _mm_xor_si128(h.b, q.b);
    h.c = _mm_xor_si128(h.c, q.c);
    h.d = _mm_xor_si128(h.d, q.d);
}

ZORVANE_CRYPTO_INLINE Half Load(const __m128i* p)
{
    return Half{_mm_load_si128(p), _mm_load_si128(p + 1), _mm_load_si128(p + 2), _mm_load_si128(p + 3)};
}

ZORVANE_CRYPTO_INLINE void Store(__m128i* p, const Half& h)
{
    _mm_store_si128(p, h.a);
    _mm_store_si128(p + 1, h.b);
    _mm_store_si128(p + 2, h.c);
    _mm_store_si128(p + 3, h.d);
}

// The four steps of a column round on the diagonals; with b and d swapped, of a row round.
ZORVANE_CRYPTO_INLINE void Round(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    d = _mm_xor_si128(d, Rotl<7>(_mm_add_epi32(a, b)));
    c = _mm_xor_si128(c, Rotl<9>(_mm_add_epi32(d, a)));
    b = _mm_xor_si128(b, Rotl<13>(_mm_add_epi32(c, d)));
    a = _mm_xor_si128(a, Rotl<18>(_mm_add_epi32(b, c)));
}

// One Salsa20/8 step of the block mix: h ^= q, then h += Salsa20/8 core (h).
ZORVANE_CRYPTO_INLINE void Salsa8(Half& h, const Half& q)
{
    XorInto(h, q);
    __m128i a = h.a, b = h.b, c = h.c, d = h.d;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        Round(a, b, c, d);
        // Turn the diagonals so that rows line up: b = (x1, x6, x11, x12), c = (x2, x7, x8, x13),
        // d = (x3, x4, x9, x14).
        b = _mm_shuffle_epi32(b, _MM_SHUFFLE(0, 3, 2, 1));
        c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
        d = _mm_shuffle_epi32(d, _MM_SHUFFLE(2, 1, 0, 3));
        Round(a, d, c, b);
        b = _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 1, 0, 3));
        c = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 0, 3, 2));
        d = _mm_shuffle_epi32(d, _MM_SHUFFLE(0, 3, 2, 1));
    }
    h.a = _mm_add_epi32(h.a, a);
    h.b = _mm_add_epi32(h.b, b);
    h.c = _mm_add_epi32(h.c, c);
    h.d = _mm_add_epi32(h.d, d);
}

ZORVANE_CRYPTO_INLINE void Romix(uint32_t* x, uint32_t* v)
{
    alignas(16) uint32_t lanes[32];
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 16; ++k) lanes[16 * half + k] = x[16 * half + kDiagonal[k]];
    }
    const __m128i* L = reinterpret_cast<const __m128i*>(lanes);
    Half lo = Load(L), hi = Load(L + 4);
    __m128i* V = reinterpret_cast<__m128i*>(v);

    for (unsigned i = 0; i < kN; ++i) {
        Store(V + 8 * i, lo);
        Store(V + 8 * i + 4, hi);
        Salsa8(lo, hi);
        Salsa8(hi, lo);
    }
    for (unsigned i = 0; i < kN; ++i) {
        const unsigned j = static_cast<uint32_t>(_mm_cvtsi128_si32(hi.a)) & (kN - 1);
        XorInto(lo, Load(V + 8 * j));
        XorInto(hi, Load(V + 8 * j + 4));
        Salsa8(lo, hi);
        Salsa8(hi, lo);
    }

    __m128i* out = reinterpret_cast<__m128i*>(lanes);
    Store(out, lo);
    Store(out + 4, hi);
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 16; ++k) x[16 * half + kDiagonal[k]] = lanes[16 * half + k];
    }
}

} // namespace
} // namespace scrypt_backend

#endif // ZORVANE_CRYPTO_SCRYPT_SIMD_H
