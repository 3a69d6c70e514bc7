// The vector SHA-512 compressions, written once over the lane traits of crypto/block_lanes.h: the
// message schedules of two blocks at once (two words of each per 128-bit lane) beside scalar
// rounds that read schedule plus constant from memory. Included only by the files built with
// processor-specific flags (sha512_avx2.cpp, sha512_avx512.cpp); everything here has internal
// linkage.
#ifndef ZORVANE_CRYPTO_SHA512_SIMD_H
#define ZORVANE_CRYPTO_SHA512_SIMD_H

#include "crypto/block_lanes.h"
#include "crypto/sha512_backends.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sha512_backend {
namespace {

ZORVANE_CRYPTO_INLINE uint64_t Rotr64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// One round; the caller rotates the roles of the working variables. *wk is W + K. Maj(a, b, c) =
// ((a ^ b) & (b ^ c)) ^ b, where b ^ c is the previous round's a ^ b, carried in bc.
ZORVANE_CRYPTO_INLINE void ScalarRound(uint64_t a, uint64_t b, uint64_t& d, uint64_t e, uint64_t f, uint64_t g,
                                       uint64_t& h, uint64_t& bc, const uint64_t* wk)
{
    h += *wk + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) + (e & f) + (~e & g);
    d += h;
    const uint64_t ab = a ^ b;
    h += (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((ab & bc) ^ b);
    bc = ab;
}

// Round t of a block whose state lives in x[0..7], x[8] carrying b ^ c.
template <int t>
ZORVANE_CRYPTO_INLINE void ScalarStep(uint64_t* x, const uint64_t* wk)
{
    ScalarRound(x[(0 - t) & 7], x[(1 - t) & 7], x[(3 - t) & 7], x[(4 - t) & 7], x[(5 - t) & 7], x[(6 - t) & 7],
                x[(7 - t) & 7], x[8], wk);
}

// Words t, t+1 (per lane) from the eight pairs before them, x[j] holding pair j of those.
template <class V, int i>
ZORVANE_CRYPTO_INLINE typename V::T ScheduleNext(const typename V::T* x)
{
    using T = typename V::T;
    const T w16 = x[i & 7];
    const T w15 = V::template AlignrBytes<8>(x[(i + 1) & 7], x[i & 7]);
    const T w7 = V::template AlignrBytes<8>(x[(i + 5) & 7], x[(i + 4) & 7]);
    const T w2 = x[(i + 7) & 7];
    const T s0 = V::Xor(V::Xor(V::template Rotr64<1>(w15), V::template Rotr64<8>(w15)), V::template Shr64<7>(w15));
    const T s1 = V::Xor(V::Xor(V::template Rotr64<19>(w2), V::template Rotr64<61>(w2)), V::template Shr64<6>(w2));
    return V::Add64(V::Add64(w16, s0), V::Add64(w7, s1));
}

template <class V>
ZORVANE_CRYPTO_INLINE void StoreRow(uint64_t* wk, int pair, typename V::T w)
{
    V::Store(wk + 2 * V::kLanes * pair, V::Add64(w, V::Broadcast(kK + 2 * pair)));
}

// Rounds 16j + 2i and 16j + 2i + 1 of the first lane; with kExtend, the schedule of pair
// 8(j + 1) + i of every lane beside them (x holding pairs 8j .. 8j + 7 in ring order).
template <class V, bool kExtend, int i>
ZORVANE_CRYPTO_INLINE void PairStep(uint64_t* h, typename V::T* x, uint64_t* wk, int j)
{
    if constexpr (kExtend) {
        x[i] = ScheduleNext<V, i>(x);
        StoreRow<V>(wk, 8 * (j + 1) + i, x[i]);
    }
    const uint64_t* row = wk + 2 * V::kLanes * (8 * j + i);
    ScalarStep<2 * i>(h, row);
    ScalarStep<2 * i + 1>(h, row + 1);
}

template <class V, bool kExtend, int... i>
ZORVANE_CRYPTO_INLINE void Rounds16(uint64_t* h, typename V::T* x, uint64_t* wk, int j,
                                    std::integer_sequence<int, i...>)
{
    (PairStep<V, kExtend, i>(h, x, wk, j), ...);
}

template <class V, int... i>
ZORVANE_CRYPTO_INLINE void StoredRounds16(uint64_t* h, const uint64_t* wk, std::integer_sequence<int, i...>)
{
    ((ScalarStep<2 * i>(h, wk + 2 * V::kLanes * i), ScalarStep<2 * i + 1>(h, wk + 2 * V::kLanes * i + 1)), ...);
}

// Pairs 0..7 from the message: into x and, with their constants, into rows 0..7 of wk.
template <class V, int... i>
ZORVANE_CRYPTO_INLINE void StartRows(typename V::T* x, uint64_t* wk, const unsigned char* data,
                                     std::integer_sequence<int, i...>)
{
    ((x[i] = V::template LoadWordsBE<8, 128>(data, i), StoreRow<V>(wk, i, x[i])), ...);
}

// Compresses V::kLanes consecutive blocks (one per 128-bit lane) into state, one after the other.
// The schedules of all of them are computed beside the rounds of the first, eight pairs ahead;
// the rounds run as loops of 16 (the period of the roles and of the schedule ring).
template <class V>
void TransformLanes(uint64_t* state, const unsigned char* data)
{
    using T = typename V::T;
    alignas(32) uint64_t wk[80 * V::kLanes];
    T x[8];
    StartRows<V>(x, wk, data, std::make_integer_sequence<int, 8>{});
    uint64_t h[9];
    std::memcpy(h, state, 8 * sizeof(uint64_t));
    h[8] = h[1] ^ h[2];
    for (int j = 0; j < 4; ++j) Rounds16<V, true>(h, x, wk, j, std::make_integer_sequence<int, 8>{});
    Rounds16<V, false>(h, x, wk, 4, std::make_integer_sequence<int, 8>{});
    for (int i = 0; i < 8; ++i) state[i] += h[i];
    for (int lane = 1; lane < V::kLanes; ++lane) {
        std::memcpy(h, state, 8 * sizeof(uint64_t));
        h[8] = h[1] ^ h[2];
        for (int j = 0; j < 5; ++j) {
            StoredRounds16<V>(h, wk + 2 * V::kLanes * 8 * j + 2 * lane, std::make_integer_sequence<int, 8>{});
        }
        for (int i = 0; i < 8; ++i) state[i] += h[i];
    }
}

// Compresses `blocks` consecutive blocks: pairs two at a time, an odd last block alone.
ZORVANE_CRYPTO_INLINE void TransformBlocks(uint64_t* state, const unsigned char* data, size_t blocks)
{
    for (; blocks >= 2; blocks -= 2, data += 256) TransformLanes<crypto_lanes::Lanes256>(state, data);
    if (blocks != 0) TransformLanes<crypto_lanes::Lanes128>(state, data);
}

} // namespace
} // namespace sha512_backend

#endif // ZORVANE_CRYPTO_SHA512_SIMD_H
