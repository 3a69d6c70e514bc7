// The shape of the vector SHA-256 compressions, written once over a small traits type V that
// supplies the vector operations. Included only by the files built with processor-specific flags
// (sha256_sse41.cpp, sha256_avx2.cpp), each with its own traits; everything here has internal
// linkage, so each file gets code built for its own instruction set and nothing else.
#ifndef ZORVANE_CRYPTO_SHA256_SIMD_H
#define ZORVANE_CRYPTO_SHA256_SIMD_H

#include "crypto/sha256_backends.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

namespace sha256_backend {
namespace {

// --- scalar rounds, fed with precomputed message word + round constant -------------------------

inline uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline void ScalarRound(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f,
                        uint32_t g, uint32_t& h, uint32_t wk)
{
    // Ch as two disjoint halves added separately: they do not depend on each other.
    h += wk + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + (e & f) + (~e & g);
    d += h;
    h += (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((a & b) | (c & (a | b)));
}

// Round t of a block whose state lives in x[8]; the roles rotate instead of the values moving.
template <int t>
inline void ScalarStep(uint32_t* x, const uint32_t* wk)
{
    ScalarRound(x[(0 - t) & 7], x[(1 - t) & 7], x[(2 - t) & 7], x[(3 - t) & 7], x[(4 - t) & 7],
                x[(5 - t) & 7], x[(6 - t) & 7], x[(7 - t) & 7], wk[t & 3]);
}

inline void Scalar4Rounds0(uint32_t* x, const uint32_t* wk)
{
    ScalarStep<0>(x, wk);
    ScalarStep<1>(x, wk);
    ScalarStep<2>(x, wk);
    ScalarStep<3>(x, wk);
}
inline void Scalar4Rounds4(uint32_t* x, const uint32_t* wk)
{
    ScalarStep<4>(x, wk);
    ScalarStep<5>(x, wk);
    ScalarStep<6>(x, wk);
    ScalarStep<7>(x, wk);
}
// Four rounds starting at round 4*g (only the parity of g decides the roles).
template <int g>
inline void Scalar4Rounds(uint32_t* x, const uint32_t* wk)
{
    if constexpr ((g & 1) == 0) {
        Scalar4Rounds0(x, wk);
    } else {
        Scalar4Rounds4(x, wk);
    }
}

// --- single-stream message schedule: four words per 128-bit lane --------------------------------

// Given the last 16 words as x0 = W[t-16..t-13], x1, x2, x3 = W[t-4..t-1] (per 128-bit lane),
// returns W[t..t+3].
template <class V>
inline typename V::T ScheduleNext(typename V::T x0, typename V::T x1, typename V::T x2, typename V::T x3)
{
    using T = typename V::T;
    const T w15 = V::Alignr4(x1, x0);  // W[t-15..t-12]
    const T w7 = V::Alignr4(x3, x2);   // W[t-7..t-4]
    const T s0 = V::Xor(V::Xor(V::Or(V::template Shr32<7>(w15), V::template Shl32<25>(w15)),
                               V::Or(V::template Shr32<18>(w15), V::template Shl32<14>(w15))),
                        V::template Shr32<3>(w15));
    T r = V::Add(V::Add(x0, s0), w7);
    // sigma1 on doubled words (x, x) in 64-bit lanes: a 64-bit shift leaves the rotation in the low
    // half. The two high words of the result depend on the two low ones, hence two passes.
    const auto sigma1_pairs = [](T d) {
        return V::Xor(V::Xor(V::template Shr64<17>(d), V::template Shr64<19>(d)), V::template Shr32<10>(d));
    };
    r = V::Add(r, V::PackLow(sigma1_pairs(V::template Shuffle32<0xFA>(x3))));
    r = V::Add(r, V::PackHigh(sigma1_pairs(V::template Shuffle32<0x50>(r))));
    return r;
}

// Step g (0..15) of a block: stores W+K of words 4g..4g+3 for the rounds, then moves the schedule
// on by four words. V::StoreWK stores one 4-word group per lane into row g of wk.
template <class V, int g>
inline void ScheduleStep(typename V::T* x, uint32_t* wk)
{
    V::StoreWK(wk, g, V::Add(x[g & 3], V::LoadK(g)));
    if constexpr (g < 12) {
        x[g & 3] = ScheduleNext<V>(x[g & 3], x[(g + 1) & 3], x[(g + 2) & 3], x[(g + 3) & 3]);
    }
}

template <class V, int... g>
inline void FirstLaneRounds(typename V::T* x, uint32_t* wk, uint32_t* h, std::integer_sequence<int, g...>)
{
    ((ScheduleStep<V, g>(x, wk), Scalar4Rounds<g>(h, wk + g * 4 * V::kLanes)), ...);
}
template <int... g>
inline void LaneRounds(const uint32_t* wk, uint32_t* h, int stride, std::integer_sequence<int, g...>)
{
    (Scalar4Rounds<g>(h, wk + g * stride), ...);
}

// Compresses V::kLanes consecutive blocks (one per 128-bit lane) into state, one after the other.
// The schedule of all of them is computed alongside the rounds of the first; the others only read.
template <class V>
void TransformLanes(uint32_t* state, const unsigned char* data)
{
    using T = typename V::T;
    alignas(32) uint32_t wk[16 * 4 * V::kLanes];
    T x[4];
    for (int i = 0; i < 4; ++i) x[i] = V::LoadBlockWords(data, i);
    uint32_t h[8];
    std::memcpy(h, state, sizeof(h));
    FirstLaneRounds<V>(x, wk, h, std::make_integer_sequence<int, 16>{});
    for (int i = 0; i < 8; ++i) state[i] += h[i];
    for (int lane = 1; lane < V::kLanes; ++lane) {
        std::memcpy(h, state, sizeof(h));
        LaneRounds(wk + 4 * lane, h, 4 * V::kLanes, std::make_integer_sequence<int, 16>{});
        for (int i = 0; i < 8; ++i) state[i] += h[i];
    }
}

// --- many independent messages, one per 32-bit lane ---------------------------------------------

template <class W>
struct MultiWay {
    using T = typename W::T;

    template <int n>
    static T Rotr(T x) { return W::Or(W::template Shr<n>(x), W::template Shl<32 - n>(x)); }

    static void Round(T a, T b, T c, T& d, T e, T f, T g, T& h, T wk)
    {
        const T ch = W::Xor(g, W::And(e, W::Xor(f, g)));
        const T maj = W::Or(W::And(a, b), W::And(c, W::Or(a, b)));
        const T t1 = W::Add(W::Add(h, W::Xor(W::Xor(Rotr<6>(e), Rotr<11>(e)), Rotr<25>(e))), W::Add(ch, wk));
        const T t2 = W::Add(W::Xor(W::Xor(Rotr<2>(a), Rotr<13>(a)), Rotr<22>(a)), maj);
        d = W::Add(d, t1);
        h = W::Add(t1, t2);
    }

    template <int t>
    static void Step(T* x, const T wk)
    {
        Round(x[(0 - t) & 7], x[(1 - t) & 7], x[(2 - t) & 7], x[(3 - t) & 7], x[(4 - t) & 7],
              x[(5 - t) & 7], x[(6 - t) & 7], x[(7 - t) & 7], wk);
    }

    // Round t with the message schedule kept in w[16].
    template <int t>
    static void ScheduledStep(T* x, T* w)
    {
        if constexpr (t >= 16) {
            const T a = w[(t - 15) & 15], b = w[(t - 2) & 15];
            const T s0 = W::Xor(W::Xor(Rotr<7>(a), Rotr<18>(a)), W::template Shr<3>(a));
            const T s1 = W::Xor(W::Xor(Rotr<17>(b), Rotr<19>(b)), W::template Shr<10>(b));
            w[t & 15] = W::Add(W::Add(w[t & 15], s0), W::Add(w[(t - 7) & 15], s1));
        }
        Step<t>(x, W::Add(w[t & 15], W::Set1(kK[t])));
    }

    template <int... t>
    static void ScheduledRounds(T* x, T* w, std::integer_sequence<int, t...>) { (ScheduledStep<t>(x, w), ...); }
    template <int... t>
    static void PaddingRounds(T* x, std::integer_sequence<int, t...>) { (Step<t>(x, W::Set1(kPad64WK.v[t])), ...); }

    // x = x + compress(x, w): the block's words in w (consumed).
    static void Compress(T* x, T* w)
    {
        T start[8];
        for (int i = 0; i < 8; ++i) start[i] = x[i];
        ScheduledRounds(x, w, std::make_integer_sequence<int, 64>{});
        for (int i = 0; i < 8; ++i) x[i] = W::Add(x[i], start[i]);
    }

    // Double SHA-256 of W::kWays 64-byte inputs at in (64-byte stride) to out (32-byte stride).
    static void DoubleSha64(unsigned char* out, const unsigned char* in)
    {
        T x[8], w[16];
        for (int i = 0; i < 16; ++i) w[i] = W::LoadWord(in, i);
        for (int i = 0; i < 8; ++i) x[i] = W::Set1(kInit[i]);
        Compress(x, w);
        // The padding block: its schedule is a constant.
        T start[8];
        for (int i = 0; i < 8; ++i) start[i] = x[i];
        PaddingRounds(x, std::make_integer_sequence<int, 64>{});
        for (int i = 0; i < 8; ++i) w[i] = W::Add(x[i], start[i]);
        for (int i = 0; i < 8; ++i) w[8 + i] = W::Set1(kDigestPadWords[i]);
        for (int i = 0; i < 8; ++i) x[i] = W::Set1(kInit[i]);
        Compress(x, w);
        for (int i = 0; i < 8; ++i) W::StoreWord(out, i, x[i]);
    }
};

// Big-endian 32-bit load and store on bytes, local to the flagged files.
inline uint32_t LoadBE32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline void StoreBE32(unsigned char* p, uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}


// --- the vector operations -------------------------------------------------------------------

#if defined(__SSE4_1__)
// Byte masks for pshufb (the same in every 128-bit lane).
#define ZORVANE_SHA256_BSWAP32_BYTES 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12
#define ZORVANE_SHA256_PACKLOW_BYTES 0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1
#define ZORVANE_SHA256_PACKHIGH_BYTES -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 8, 9, 10, 11

// One block in a 128-bit register, four message words at a time.
struct Lanes128 {
    using T = __m128i;
    static constexpr int kLanes = 1;
    static T Add(T a, T b) { return _mm_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    template <int n> static T Shr32(T x) { return _mm_srli_epi32(x, n); }
    template <int n> static T Shl32(T x) { return _mm_slli_epi32(x, n); }
    template <int n> static T Shr64(T x) { return _mm_srli_epi64(x, n); }
    static T Alignr4(T hi, T lo) { return _mm_alignr_epi8(hi, lo, 4); }
    template <int imm> static T Shuffle32(T x) { return _mm_shuffle_epi32(x, imm); }
    static T PackLow(T x) { return _mm_shuffle_epi8(x, _mm_setr_epi8(ZORVANE_SHA256_PACKLOW_BYTES)); }
    static T PackHigh(T x) { return _mm_shuffle_epi8(x, _mm_setr_epi8(ZORVANE_SHA256_PACKHIGH_BYTES)); }
    static T LoadK(int g) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK + 4 * g)); }
    static void StoreWK(uint32_t* wk, int g, T v) { _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * g), v); }
    static T LoadBlockWords(const unsigned char* data, int i)
    {
        const T v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        return _mm_shuffle_epi8(v, _mm_setr_epi8(ZORVANE_SHA256_BSWAP32_BYTES));
    }
};

// Four independent messages, one per 32-bit lane.
struct Ways128 {
    using T = __m128i;
    static constexpr int kWays = 4;
    static T Add(T a, T b) { return _mm_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    template <int n> static T Shr(T x) { return _mm_srli_epi32(x, n); }
    template <int n> static T Shl(T x) { return _mm_slli_epi32(x, n); }
    static T Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T LoadWord(const unsigned char* in, int i)
    {
        return _mm_setr_epi32(static_cast<int>(LoadBE32(in + 4 * i)), static_cast<int>(LoadBE32(in + 64 + 4 * i)),
                              static_cast<int>(LoadBE32(in + 128 + 4 * i)),
                              static_cast<int>(LoadBE32(in + 192 + 4 * i)));
    }
    static void StoreWord(unsigned char* out, int i, T v)
    {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        for (int k = 0; k < 4; ++k) StoreBE32(out + 32 * k + 4 * i, lanes[k]);
    }
};
#endif // __SSE4_1__

#if defined(__AVX2__)
// Two consecutive blocks, one per 128-bit lane, four message words at a time.
struct Lanes256 {
    using T = __m256i;
    static constexpr int kLanes = 2;
    static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    template <int n> static T Shr32(T x) { return _mm256_srli_epi32(x, n); }
    template <int n> static T Shl32(T x) { return _mm256_slli_epi32(x, n); }
    template <int n> static T Shr64(T x) { return _mm256_srli_epi64(x, n); }
    static T Alignr4(T hi, T lo) { return _mm256_alignr_epi8(hi, lo, 4); }
    template <int imm> static T Shuffle32(T x) { return _mm256_shuffle_epi32(x, imm); }
    static T PackLow(T x)
    {
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(ZORVANE_SHA256_PACKLOW_BYTES, ZORVANE_SHA256_PACKLOW_BYTES));
    }
    static T PackHigh(T x)
    {
        return _mm256_shuffle_epi8(x, _mm256_setr_epi8(ZORVANE_SHA256_PACKHIGH_BYTES, ZORVANE_SHA256_PACKHIGH_BYTES));
    }
    static T LoadK(int g)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kK + 4 * g)));
    }
    static void StoreWK(uint32_t* wk, int g, T v) { _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 8 * g), v); }
    static T LoadBlockWords(const unsigned char* data, int i)
    {
        const T v = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 64 + 16 * i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)));
        return _mm256_shuffle_epi8(v, _mm256_setr_epi8(ZORVANE_SHA256_BSWAP32_BYTES, ZORVANE_SHA256_BSWAP32_BYTES));
    }
};

// Eight independent messages, one per 32-bit lane.
struct Ways256 {
    using T = __m256i;
    static constexpr int kWays = 8;
    static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    template <int n> static T Shr(T x) { return _mm256_srli_epi32(x, n); }
    template <int n> static T Shl(T x) { return _mm256_slli_epi32(x, n); }
    static T Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T LoadWord(const unsigned char* in, int i)
    {
        int v[8];
        for (int k = 0; k < 8; ++k) v[k] = static_cast<int>(LoadBE32(in + 64 * k + 4 * i));
        return _mm256_setr_epi32(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    static void StoreWord(unsigned char* out, int i, T v)
    {
        alignas(32) uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
        for (int k = 0; k < 8; ++k) StoreBE32(out + 32 * k + 4 * i, lanes[k]);
    }
};
#endif // __AVX2__

} // namespace
} // namespace sha256_backend

#endif // ZORVANE_CRYPTO_SHA256_SIMD_H
