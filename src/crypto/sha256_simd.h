// The shape of the vector SHA-256 compressions, written once over a small traits type V that
// supplies the vector operations (crypto/block_lanes.h for consecutive blocks, Ways128/Ways256
// below for independent messages). Included only by the files built with processor-specific flags
// (sha256_sse41.cpp, sha256_avx2.cpp); everything here has internal linkage, so each file gets
// code built for its own instruction set and nothing else.
#ifndef ZORVANE_CRYPTO_SHA256_SIMD_H
#define ZORVANE_CRYPTO_SHA256_SIMD_H

#include "crypto/block_lanes.h"
#include "crypto/sha256_backends.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

namespace sha256_backend {
namespace {

#if defined(__SSSE3__)
using crypto_lanes::Lanes128;
#endif
#if defined(__AVX2__)
using crypto_lanes::Lanes256;
#endif

// --- scalar rounds, fed with precomputed message word + round constant -------------------------

ZORVANE_CRYPTO_INLINE uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(__BMI2__) && defined(__x86_64__)
// One round with the working variables in registers; *wk is W+K. The compiler schedules the C form
// below poorly: it re-associates the sums onto the critical path and spends several register moves
// per round, which with ~24 instructions per round is what limits speed. Written out, the round
// needs two moves: e & f and a ^ b, whose inputs live on. The result of a ^ b becomes the next
// round's b ^ c in a fresh register (the old one ends up holding Maj), so the caller's bc changes
// register instead of being copied back.
ZORVANE_CRYPTO_INLINE void ScalarRound(uint32_t a, uint32_t b, uint32_t& d, uint32_t e, uint32_t f,
                                       uint32_t g, uint32_t& h, uint32_t& bc, const uint32_t* wk)
{
    uint32_t ab, s, r;
    __asm__(
        "andn %[g], %[e], %[ab]\n\t"   // ~e & g
        "add %[wk], %[h]\n\t"
        "rorx $6, %[e], %[s]\n\t"
        "rorx $11, %[e], %[r]\n\t"
        "add %[ab], %[h]\n\t"
        "xor %[r], %[s]\n\t"
        "mov %[f], %[ab]\n\t"
        "rorx $25, %[e], %[r]\n\t"
        "and %[e], %[ab]\n\t"          // e & f
        "xor %[r], %[s]\n\t"           // Sigma1(e)
        "add %[ab], %[h]\n\t"
        "add %[s], %[h]\n\t"           // h = T1
        "add %[h], %[d]\n\t"           // d = d + T1, the next e
        "mov %[a], %[ab]\n\t"
        "rorx $2, %[a], %[s]\n\t"
        "xor %[b], %[ab]\n\t"          // a ^ b
        "rorx $13, %[a], %[r]\n\t"
        "and %[ab], %[bc]\n\t"
        "xor %[r], %[s]\n\t"
        "rorx $22, %[a], %[r]\n\t"
        "xor %[b], %[bc]\n\t"          // Maj(a, b, c) = ((a ^ b) & (b ^ c)) ^ b
        "xor %[r], %[s]\n\t"           // Sigma0(a)
        "add %[bc], %[h]\n\t"
        "add %[s], %[h]"                 // h = T1 + T2, the next a
        : [h] "+r"(h), [d] "+r"(d), [bc] "+r"(bc), [ab] "=&r"(ab), [s] "=&r"(s), [r] "=&r"(r)
        : [a] "r"(a), [b] "r"(b), [e] "r"(e), [f] "r"(f), [g] "r"(g), [wk] "m"(*wk)
        : "cc");
    bc = ab;
}
#else
ZORVANE_CRYPTO_INLINE void ScalarRound(uint32_t a, uint32_t b, uint32_t& d, uint32_t e, uint32_t f,
                                       uint32_t g, uint32_t& h, uint32_t& bc, const uint32_t* wk)
{
    // Ch as two disjoint halves added separately: they do not depend on each other. Maj as
    // ((a ^ b) & (b ^ c)) ^ b, where b ^ c is the previous round's a ^ b.
    h += *wk + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) + (e & f) + (~e & g);
    d += h;
    const uint32_t ab = a ^ b;
    h += (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((ab & bc) ^ b);
    bc = ab;
}
#endif

// Round t of a block whose state lives in x[0..7]; the roles rotate instead of the values moving.
// x[8] carries b ^ c from round to round.
template <int t>
ZORVANE_CRYPTO_INLINE void ScalarStep(uint32_t* x, const uint32_t* wk)
{
    ScalarRound(x[(0 - t) & 7], x[(1 - t) & 7], x[(3 - t) & 7], x[(4 - t) & 7], x[(5 - t) & 7],
                x[(6 - t) & 7], x[(7 - t) & 7], x[8], wk + (t & 3));
}

ZORVANE_CRYPTO_INLINE void Scalar4Rounds0(uint32_t* x, const uint32_t* wk)
{
    ScalarStep<0>(x, wk);
    ScalarStep<1>(x, wk);
    ScalarStep<2>(x, wk);
    ScalarStep<3>(x, wk);
}
ZORVANE_CRYPTO_INLINE void Scalar4Rounds4(uint32_t* x, const uint32_t* wk)
{
    ScalarStep<4>(x, wk);
    ScalarStep<5>(x, wk);
    ScalarStep<6>(x, wk);
    ScalarStep<7>(x, wk);
}
// Four rounds starting at round 4*g (only the parity of g decides the roles).
template <int g>
ZORVANE_CRYPTO_INLINE void Scalar4Rounds(uint32_t* x, const uint32_t* wk)
{
    if constexpr ((g & 1) == 0) {
        Scalar4Rounds0(x, wk);
    } else {
        Scalar4Rounds4(x, wk);
    }
}

// --- single-stream message schedule: four words per 128-bit lane --------------------------------

// sigma1 of words doubled as (x, x) in 64-bit lanes: a 64-bit shift leaves the rotation in the low
// half, valid in 32-bit lanes 0 and 2.
template <class V>
ZORVANE_CRYPTO_INLINE typename V::T Sigma1Pairs(typename V::T d)
{
    return V::Xor(V::Xor(V::template Shr64<17>(d), V::template Shr64<19>(d)), V::template Shr32<10>(d));
}

// Given the last 16 words as x0 = W[t-16..t-13], x1, x2, x3 = W[t-4..t-1] (per 128-bit lane),
// returns W[t..t+3].
template <class V>
ZORVANE_CRYPTO_INLINE typename V::T ScheduleNext(typename V::T x0, typename V::T x1, typename V::T x2, typename V::T x3)
{
    using T = typename V::T;
    const T w15 = V::template AlignrBytes<4>(x1, x0);  // W[t-15..t-12]
    const T w7 = V::template AlignrBytes<4>(x3, x2);   // W[t-7..t-4]
    const T s0 = V::Xor(V::Xor(V::Or(V::template Shr32<7>(w15), V::template Shl32<25>(w15)),
                               V::Or(V::template Shr32<18>(w15), V::template Shl32<14>(w15))),
                        V::template Shr32<3>(w15));
    T r = V::Add32(V::Add32(x0, s0), w7);
    // The two high words of the result depend on the two low ones, hence two passes.
    r = V::Add32(r, V::PackLow(Sigma1Pairs<V>(V::template Shuffle32<0xFA>(x3))));
    r = V::Add32(r, V::PackHigh(Sigma1Pairs<V>(V::template Shuffle32<0x50>(r))));
    return r;
}

// Step i (0..3) of a 16-round group: stores W+K of the group's words 4i..4i+3 (one 4-word group
// per lane, rows of 4 * kLanes words), then, unless this is the last group, moves the schedule on.
template <class V, int i, bool kExtend>
ZORVANE_CRYPTO_INLINE void ScheduleStep(typename V::T* x, uint32_t* wk, const uint32_t* k)
{
    V::Store(wk + i * 4 * V::kLanes, V::Add32(x[i], V::Broadcast(k + 4 * i)));
    if constexpr (kExtend) {
        x[i] = ScheduleNext<V>(x[i], x[(i + 1) & 3], x[(i + 2) & 3], x[(i + 3) & 3]);
    }
}

// Compresses V::kLanes consecutive blocks (one per 128-bit lane) into state, one after the other.
// The schedule of all of them is computed alongside the rounds of the first, one 4-word row ahead
// of the rounds that read it; the other lanes then only read. The rounds run as loops of 16 (the
// period of the variables' roles): fully unrolled, the code overflows the decoded-instruction
// cache and runs slower.
template <class V>
void TransformLanes(uint32_t* state, const unsigned char* data)
{
    using T = typename V::T;
    constexpr int kRow = 4 * V::kLanes;
    alignas(32) uint32_t wk[16 * kRow];
    T x[4];
    for (int i = 0; i < 4; ++i) x[i] = V::template LoadWordsBE<4, 64>(data, i);
    uint32_t h[9];
    std::memcpy(h, state, 8 * sizeof(uint32_t));
    h[8] = h[1] ^ h[2];
    ScheduleStep<V, 0, true>(x, wk, kK);
    for (int j = 0; j < 3; ++j) {
        uint32_t* row = wk + 4 * j * kRow;
        const uint32_t* k = kK + 16 * j;
        ScheduleStep<V, 1, true>(x, row, k);
        Scalar4Rounds<0>(h, row);
        ScheduleStep<V, 2, true>(x, row, k);
        Scalar4Rounds<1>(h, row + kRow);
        ScheduleStep<V, 3, true>(x, row, k);
        Scalar4Rounds<2>(h, row + 2 * kRow);
        if (j < 2) {
            ScheduleStep<V, 0, true>(x, row + 4 * kRow, k + 16);
        } else {
            ScheduleStep<V, 0, false>(x, row + 4 * kRow, k + 16);
        }
        Scalar4Rounds<3>(h, row + 3 * kRow);
    }
    {
        uint32_t* row = wk + 12 * kRow;
        ScheduleStep<V, 1, false>(x, row, kK + 48);
        Scalar4Rounds<0>(h, row);
        ScheduleStep<V, 2, false>(x, row, kK + 48);
        Scalar4Rounds<1>(h, row + kRow);
        ScheduleStep<V, 3, false>(x, row, kK + 48);
        Scalar4Rounds<2>(h, row + 2 * kRow);
        Scalar4Rounds<3>(h, row + 3 * kRow);
    }
    for (int i = 0; i < 8; ++i) state[i] += h[i];
    for (int lane = 1; lane < V::kLanes; ++lane) {
        std::memcpy(h, state, 8 * sizeof(uint32_t));
        h[8] = h[1] ^ h[2];
        for (int j = 0; j < 8; ++j) {
            const uint32_t* row = wk + 2 * j * kRow + 4 * lane;
            Scalar4Rounds<0>(h, row);
            Scalar4Rounds<1>(h, row + kRow);
        }
        for (int i = 0; i < 8; ++i) state[i] += h[i];
    }
}

// --- long inputs: the schedule of the next blocks beside the rounds of the current ones ---------

// A run of V::kLanes consecutive blocks (one per 128-bit lane) whose W+K rows are being computed:
// rows 0..3 come straight from the message, rows 4..15 from the last four by ScheduleNext.
template <class V>
struct PendingSchedule {
    using T = typename V::T;
    T x[4];

    // Loads the blocks at data and stores their rows 0..3 into wk.
    ZORVANE_CRYPTO_INLINE void Start(uint32_t* wk, const unsigned char* data)
    {
        for (int i = 0; i < 4; ++i) {
            x[i] = V::template LoadWordsBE<4, 64>(data, i);
            V::Store(wk + i * 4 * V::kLanes, V::Add32(x[i], V::Broadcast(kK + 4 * i)));
        }
    }
    // Computes and stores row r (4 <= r < 16), the oldest held row being x[i].
    template <int i>
    ZORVANE_CRYPTO_INLINE void Extend(uint32_t* wk, int r)
    {
        x[i & 3] = ScheduleNext<V>(x[i & 3], x[(i + 1) & 3], x[(i + 2) & 3], x[(i + 3) & 3]);
        V::Store(wk + r * 4 * V::kLanes, V::Add32(x[i & 3], V::Broadcast(kK + 4 * r)));
    }
    // After n extensions the oldest row is x[n & 3]; renames it back to x[0].
    template <int n>
    ZORVANE_CRYPTO_INLINE void Rename()
    {
        const T y0 = x[n & 3], y1 = x[(n + 1) & 3], y2 = x[(n + 2) & 3], y3 = x[(n + 3) & 3];
        x[0] = y0;
        x[1] = y1;
        x[2] = y2;
        x[3] = y3;
    }
};

// Extension i of a pass goes with its group of four rounds i * 8 / kSteps, so they are evenly spaced.
template <class V, int kSteps, int kGroup, int i>
ZORVANE_CRYPTO_INLINE void ExtendWithGroup(PendingSchedule<V>& pending, uint32_t* next, int r, bool extend)
{
    if constexpr (i * 8 / kSteps == kGroup) {
        if (extend) pending.template Extend<i>(next, r + i);
    }
}

template <class V, int kSteps, int kGroup, int... i>
ZORVANE_CRYPTO_INLINE void GroupWithSchedule(uint32_t* h, const uint32_t* wk, PendingSchedule<V>& pending,
                                             uint32_t* next, int r, bool extend, std::integer_sequence<int, i...>)
{
    (ExtendWithGroup<V, kSteps, kGroup, i>(pending, next, r, extend), ...);
    Scalar4Rounds<kGroup>(h, wk + kGroup * 4 * V::kLanes);
}

// 32 rounds (rows 0..7 of wk, lane words at wk + 4 * lane) with kSteps extensions of the pending
// schedule spread among them, rows r, r+1, ... of next. The extensions run only when `extend`; the
// branch goes the same way for a whole run, so it costs next to nothing, and one copy of the code
// keeps the loop small enough for the decoded-instruction cache.
template <class V, int kSteps, int... g>
ZORVANE_CRYPTO_INLINE void Rounds32WithSchedule(uint32_t* h, const uint32_t* wk, PendingSchedule<V>& pending,
                                                uint32_t* next, int r, bool extend,
                                                std::integer_sequence<int, g...>)
{
    (GroupWithSchedule<V, kSteps, g>(h, wk, pending, next, r, extend, std::make_integer_sequence<int, kSteps>{}),
     ...);
}

// Compresses `runs` consecutive runs of V::kLanes blocks each. Every run's rounds read W+K rows
// computed during the previous run (the first run's are computed up front), so the rounds never
// wait on the vector unit and the vector work is spread evenly over all of them.
template <class V>
void TransformPipelined(uint32_t* state, const unsigned char* data, size_t runs)
{
    constexpr int kRow = 4 * V::kLanes;
    constexpr int kLaneHalves = 2 * V::kLanes;  // passes of 32 rounds per run
    static_assert(12 % kLaneHalves == 0, "extensions must split evenly among the passes");
    constexpr int kSteps = 12 / kLaneHalves;
    alignas(32) uint32_t wk[2][16 * kRow];
    PendingSchedule<V> pending;
    pending.Start(wk[0], data);
    for (int r = 4; r < 16; r += 4) {
        pending.template Extend<0>(wk[0], r);
        pending.template Extend<1>(wk[0], r + 1);
        pending.template Extend<2>(wk[0], r + 2);
        pending.template Extend<3>(wk[0], r + 3);
    }
    for (size_t run = 0; run < runs; ++run, data += 64 * V::kLanes) {
        const uint32_t* cur = wk[run & 1];
        uint32_t* next = wk[(run + 1) & 1];
        const bool more = run + 1 < runs;
        if (more) pending.Start(next, data + 64 * V::kLanes);
        int row = 4;
        for (int lane = 0; lane < V::kLanes; ++lane) {
            uint32_t h[9];
            std::memcpy(h, state, 8 * sizeof(uint32_t));
            h[8] = h[1] ^ h[2];
            for (int half = 0; half < 2; ++half, row += kSteps) {
                Rounds32WithSchedule<V, kSteps>(h, cur + 8 * half * kRow + 4 * lane, pending, next, row, more,
                                                std::make_integer_sequence<int, 8>{});
                pending.template Rename<kSteps>();
            }
            for (int i = 0; i < 8; ++i) state[i] += h[i];
        }
    }
}

// --- many independent messages, one per 32-bit lane ---------------------------------------------

template <class W>
struct MultiWay {
    using T = typename W::T;

    template <int n>
    ZORVANE_CRYPTO_INLINE static T Rotr(T x) { return W::Or(W::template Shr<n>(x), W::template Shl<32 - n>(x)); }

    ZORVANE_CRYPTO_INLINE static void Round(T a, T b, T c, T& d, T e, T f, T g, T& h, T wk)
    {
        const T ch = W::Xor(g, W::And(e, W::Xor(f, g)));
        const T maj = W::Or(W::And(a, b), W::And(c, W::Or(a, b)));
        const T t1 = W::Add(W::Add(h, W::Xor(W::Xor(Rotr<6>(e), Rotr<11>(e)), Rotr<25>(e))), W::Add(ch, wk));
        const T t2 = W::Add(W::Xor(W::Xor(Rotr<2>(a), Rotr<13>(a)), Rotr<22>(a)), maj);
        d = W::Add(d, t1);
        h = W::Add(t1, t2);
    }

    template <int t>
    ZORVANE_CRYPTO_INLINE static void Step(T* x, const T wk)
    {
        Round(x[(0 - t) & 7], x[(1 - t) & 7], x[(2 - t) & 7], x[(3 - t) & 7], x[(4 - t) & 7],
              x[(5 - t) & 7], x[(6 - t) & 7], x[(7 - t) & 7], wk);
    }

    // Round t (of 16) with the message schedule kept in w[16]; k points at the group's constants.
    template <int t, bool kExtend>
    ZORVANE_CRYPTO_INLINE static void ScheduledStep(T* x, T* w, const uint32_t* k)
    {
        if constexpr (kExtend) {
            const T a = w[(t + 1) & 15], b = w[(t + 14) & 15];
            const T s0 = W::Xor(W::Xor(Rotr<7>(a), Rotr<18>(a)), W::template Shr<3>(a));
            const T s1 = W::Xor(W::Xor(Rotr<17>(b), Rotr<19>(b)), W::template Shr<10>(b));
            w[t] = W::Add(W::Add(w[t], s0), W::Add(w[(t + 9) & 15], s1));
        }
        Step<t>(x, W::Add(w[t], W::Set1(k[t])));
    }

    template <bool kExtend, int... t>
    ZORVANE_CRYPTO_INLINE static void Group(T* x, T* w, const uint32_t* k, std::integer_sequence<int, t...>)
    {
        (ScheduledStep<t, kExtend>(x, w, k), ...);
    }
    template <int... t>
    ZORVANE_CRYPTO_INLINE static void ConstGroup(T* x, const uint32_t* wk, std::integer_sequence<int, t...>)
    {
        (Step<t>(x, W::Set1(wk[t])), ...);
    }

    // x = x + compress(x, w): the block's words in w (consumed). Loops of 16 rounds keep the code
    // small enough for the decoded-instruction cache.
    ZORVANE_CRYPTO_INLINE static void Compress(T* x, T* w)
    {
        T start[8];
        for (int i = 0; i < 8; ++i) start[i] = x[i];
        Group<false>(x, w, kK, std::make_integer_sequence<int, 16>{});
        for (int j = 1; j < 4; ++j) Group<true>(x, w, kK + 16 * j, std::make_integer_sequence<int, 16>{});
        for (int i = 0; i < 8; ++i) x[i] = W::Add(x[i], start[i]);
    }

    // Double SHA-256 of W::kWays 64-byte inputs at in (64-byte stride) to out (32-byte stride).
    ZORVANE_CRYPTO_INLINE static void DoubleSha64(unsigned char* out, const unsigned char* in)
    {
        T x[8], w[16];
        for (int i = 0; i < 16; ++i) w[i] = W::LoadWord(in, i);
        for (int i = 0; i < 8; ++i) x[i] = W::Set1(kInit[i]);
        Compress(x, w);
        // The padding block: its schedule is a constant.
        T start[8];
        for (int i = 0; i < 8; ++i) start[i] = x[i];
        for (int j = 0; j < 4; ++j) ConstGroup(x, kPad64WK.v + 16 * j, std::make_integer_sequence<int, 16>{});
        for (int i = 0; i < 8; ++i) w[i] = W::Add(x[i], start[i]);
        for (int i = 0; i < 8; ++i) w[8 + i] = W::Set1(kDigestPadWords[i]);
        for (int i = 0; i < 8; ++i) x[i] = W::Set1(kInit[i]);
        Compress(x, w);
        for (int i = 0; i < 8; ++i) W::StoreWord(out, i, x[i]);
    }
};

// Big-endian 32-bit load and store on bytes, local to the flagged files.
ZORVANE_CRYPTO_INLINE uint32_t LoadBE32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
ZORVANE_CRYPTO_INLINE void StoreBE32(unsigned char* p, uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// --- the vector operations of the many-message forms --------------------------------------------

#if defined(__SSE4_1__)
// Four independent messages, one per 32-bit lane.
struct Ways128 {
    using T = __m128i;
    static constexpr int kWays = 4;
    ZORVANE_CRYPTO_INLINE static T Add(T a, T b) { return _mm_add_epi32(a, b); }
    ZORVANE_CRYPTO_INLINE static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    ZORVANE_CRYPTO_INLINE static T And(T a, T b) { return _mm_and_si128(a, b); }
    ZORVANE_CRYPTO_INLINE static T Or(T a, T b) { return _mm_or_si128(a, b); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shr(T x) { return _mm_srli_epi32(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shl(T x) { return _mm_slli_epi32(x, n); }
    ZORVANE_CRYPTO_INLINE static T Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    ZORVANE_CRYPTO_INLINE static T LoadWord(const unsigned char* in, int i)
    {
        return _mm_setr_epi32(static_cast<int>(LoadBE32(in + 4 * i)), static_cast<int>(LoadBE32(in + 64 + 4 * i)),
                              static_cast<int>(LoadBE32(in + 128 + 4 * i)),
                              static_cast<int>(LoadBE32(in + 192 + 4 * i)));
    }
    ZORVANE_CRYPTO_INLINE static void StoreWord(unsigned char* out, int i, T v)
    {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
        for (int k = 0; k < 4; ++k) StoreBE32(out + 32 * k + 4 * i, lanes[k]);
    }
};
#endif // __SSE4_1__

#if defined(__AVX2__)
// Eight independent messages, one per 32-bit lane.
struct Ways256 {
    using T = __m256i;
    static constexpr int kWays = 8;
    ZORVANE_CRYPTO_INLINE static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    ZORVANE_CRYPTO_INLINE static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    ZORVANE_CRYPTO_INLINE static T And(T a, T b) { return _mm256_and_si256(a, b); }
    ZORVANE_CRYPTO_INLINE static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shr(T x) { return _mm256_srli_epi32(x, n); }
    template <int n> ZORVANE_CRYPTO_INLINE static T Shl(T x) { return _mm256_slli_epi32(x, n); }
    ZORVANE_CRYPTO_INLINE static T Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    ZORVANE_CRYPTO_INLINE static T LoadWord(const unsigned char* in, int i)
    {
        int v[8];
        for (int k = 0; k < 8; ++k) v[k] = static_cast<int>(LoadBE32(in + 64 * k + 4 * i));
        return _mm256_setr_epi32(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
    ZORVANE_CRYPTO_INLINE static void StoreWord(unsigned char* out, int i, T v)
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
