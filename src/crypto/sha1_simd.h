// The vector SHA-1 compressions, written once over the lane traits of crypto/block_lanes.h: the
// message schedule four words at a time in vector registers, one block per 128-bit lane, beside
// scalar rounds that read schedule plus constant from memory. Included only by the files built
// with processor-specific flags (sha1_ssse3.cpp, sha1_avx2.cpp); everything here has internal
// linkage.
#ifndef ZORVANE_CRYPTO_SHA1_SIMD_H
#define ZORVANE_CRYPTO_SHA1_SIMD_H

#include "crypto/block_lanes.h"
#include "crypto/sha1_backends.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sha1_backend {
namespace {

// Each round constant four times, for adding to four schedule words at once.
inline constexpr uint32_t kK4[16] = {kK[0], kK[0], kK[0], kK[0], kK[1], kK[1], kK[1], kK[1],
                                     kK[2], kK[2], kK[2], kK[2], kK[3], kK[3], kK[3], kK[3]};

ZORVANE_CRYPTO_INLINE uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// e += *wk, read from memory. Left to itself the compiler fetches W + K from the vector register
// it was stored from, with an extract instruction per word that costs more than the round.
ZORVANE_CRYPTO_INLINE void AddFromMemory(uint32_t& e, const uint32_t* wk)
{
    __asm__("add %1, %0" : "+r"(e) : "m"(*wk) : "cc");
}

// Round t with the state in h[0..4]; the roles rotate instead of the values moving. *wk = W + K.
template <int t>
ZORVANE_CRYPTO_INLINE void ScalarRound(uint32_t* h, const uint32_t* wk)
{
    constexpr int r = t % 5;
    const uint32_t a = h[(5 - r) % 5];
    uint32_t& b = h[(6 - r) % 5];
    const uint32_t c = h[(7 - r) % 5];
    const uint32_t d = h[(8 - r) % 5];
    uint32_t& e = h[(9 - r) % 5];
    AddFromMemory(e, wk);
    if constexpr (t < 20) {
        e += d ^ (b & (c ^ d));
    } else if constexpr (t >= 40 && t < 60) {
        // Maj as two disjoint halves, added separately.
        e += (b & c) + (d & (b ^ c));
    } else {
        e += b ^ c ^ d;
    }
    e += Rotl32(a, 5);
    b = Rotl32(b, 30);
}

template <int g>
ZORVANE_CRYPTO_INLINE void Scalar4Rounds(uint32_t* h, const uint32_t* wk)
{
    ScalarRound<4 * g>(h, wk);
    ScalarRound<4 * g + 1>(h, wk + 1);
    ScalarRound<4 * g + 2>(h, wk + 2);
    ScalarRound<4 * g + 3>(h, wk + 3);
}

template <class V, int n>
ZORVANE_CRYPTO_INLINE typename V::T Rotl(typename V::T x)
{
    return V::Or(V::template Shl32<n>(x), V::template Shr32<32 - n>(x));
}

// Words 4g..4g+3 of the schedule (per lane), x[j & 7] holding words 4j..4j+3 of the eight groups
// before.
template <class V, int g>
ZORVANE_CRYPTO_INLINE typename V::T ScheduleGroup(const typename V::T* x)
{
    using T = typename V::T;
    if constexpr (g < 8) {
        // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]): the last word of the group needs the
        // first, so it is computed with W[t] = 0 and corrected after.
        const T w16 = x[(g - 4) & 7], w12 = x[(g - 3) & 7], w8 = x[(g - 2) & 7], w4 = x[(g - 1) & 7];
        const T w14 = V::template AlignrBytes<8>(w12, w16);
        const T w3 = V::template ShrBytes<4>(w4);
        const T r = Rotl<V, 1>(V::Xor(V::Xor(w16, w14), V::Xor(w8, w3)));
        return V::Xor(r, Rotl<V, 1>(V::template ShlBytes<12>(r)));
    } else {
        // From word 32 on the same recurrence applied twice, W[t] = rotl2(W[t-6] ^ W[t-16] ^
        // W[t-28] ^ W[t-32]), reaches back at least six words: four at a time, no correction.
        const T w6 = V::template AlignrBytes<8>(x[(g - 1) & 7], x[(g - 2) & 7]);
        return Rotl<V, 2>(V::Xor(V::Xor(w6, x[(g - 4) & 7]), V::Xor(x[(g - 7) & 7], x[(g - 8) & 7])));
    }
}

template <class V, int g>
ZORVANE_CRYPTO_INLINE void StoreRow(uint32_t* wk, typename V::T w)
{
    V::Store(wk + 4 * V::kLanes * g, V::Add32(w, V::Broadcast(kK4 + 4 * (g / 5))));
}

// Rounds 4g..4g+3 of the first lane, with the schedule of every lane four groups ahead.
template <class V, int g>
ZORVANE_CRYPTO_INLINE void ScheduledGroup(uint32_t* h, typename V::T* x, uint32_t* wk)
{
    if constexpr (g + 4 < 20) {
        x[(g + 4) & 7] = ScheduleGroup<V, g + 4>(x);
        StoreRow<V, g + 4>(wk, x[(g + 4) & 7]);
    }
    Scalar4Rounds<g>(h, wk + 4 * V::kLanes * g);
}

template <class V, int... g>
ZORVANE_CRYPTO_INLINE void ScheduledRounds(uint32_t* h, typename V::T* x, uint32_t* wk,
                                           std::integer_sequence<int, g...>)
{
    (ScheduledGroup<V, g>(h, x, wk), ...);
}

template <class V, int... g>
ZORVANE_CRYPTO_INLINE void StoredRounds(uint32_t* h, const uint32_t* wk, std::integer_sequence<int, g...>)
{
    (Scalar4Rounds<g>(h, wk + 4 * V::kLanes * g), ...);
}

// Compresses V::kLanes consecutive blocks (one per 128-bit lane) into state, one after the other.
// The schedules of all of them are computed beside the rounds of the first.
template <class V>
void TransformLanes(uint32_t* state, const unsigned char* data)
{
    using T = typename V::T;
    alignas(32) uint32_t wk[20 * 4 * V::kLanes];
    T x[8];
    for (int i = 0; i < 4; ++i) x[i] = V::template LoadWordsBE<4, 64>(data, i);
    StoreRow<V, 0>(wk, x[0]);
    StoreRow<V, 1>(wk, x[1]);
    StoreRow<V, 2>(wk, x[2]);
    StoreRow<V, 3>(wk, x[3]);
    uint32_t h[5];
    std::memcpy(h, state, sizeof(h));
    ScheduledRounds<V>(h, x, wk, std::make_integer_sequence<int, 20>{});
    for (int i = 0; i < 5; ++i) state[i] += h[i];
    for (int lane = 1; lane < V::kLanes; ++lane) {
        std::memcpy(h, state, sizeof(h));
        StoredRounds<V>(h, wk + 4 * lane, std::make_integer_sequence<int, 20>{});
        for (int i = 0; i < 5; ++i) state[i] += h[i];
    }
}

} // namespace
} // namespace sha1_backend

#endif // ZORVANE_CRYPTO_SHA1_SIMD_H
