/*
 * Computes the JH hash at digest widths of 224, 256, 384 and 512 bits on a bit-sliced 1024-bit
 * state. The widths share one absorb and one finishing path and differ just in the starting state
 * and in how many trailing bytes of the state are output. Input collects in the context's buffer
 * until a 64-byte block is complete, then goes through a block function picked at run time:
 * portable 64-bit code, SSE2, or the same vector code built for AVX2. All of these keep the state
 * in the same word layout between calls, so they are interchangeable. Finishing pads through the
 * ordinary absorb path and then restarts the context for the next message.
 */
#include "crypto/x11/jh.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"

#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
// Defined for 64-bit x86 alone, where SSE2 needs no run-time check; a 32-bit x86 build takes the
// portable path.
#define JH_HAVE_SSE2 1
#endif

// Forced inlining does more than save calls here: CompressBlocksVector and its helpers must be
// absorbed into each caller to be compiled with that caller's target attribute. Left as a separate
// function, the body would keep the baseline encoding even when reached from CompressBlocksAvx2.
#define JH_ALWAYS_INLINE inline __attribute__((always_inline))

// C0 is the first 256 bits of the fraction of sqrt(2) and C(r+1) the 256-bit round function
// (all S-boxes S0) applied to C(r); each bit is placed in the slot where the bit-slice state
// holds its 4-bit element in that round. The unit tests re-derive the table from that rule.
extern constexpr uint64_t kJhRoundConstants[42][4] = {
    {0x67f815dfa2ded572, 0x571523b70a15847b, 0xf6875a4d90d6ab81, 0x402bd1c3c54f9f4e},
    {0x9cfa455ce03a98ea, 0x9a99b26699d2c503, 0x8a53bbf2b4960266, 0x31a2db881a1456b5},
    {0xdb0e199a5c5aa303, 0x1044c1870ab23f40, 0x1d959e848019051c, 0xdccde75eadeb336f},
    {0x416bbf029213ba10, 0xd027bbf7156578dc, 0x5078aa3739812c0a, 0xd3910041d2bf1a3f},
    {0x907eccf60d5a2d42, 0xce97c0929c9f62dd, 0xac442bc70ba75c18, 0x23fcc663d665dfd1},
    {0x1ab8e09e036c6e97, 0xa8ec6c447e450521, 0xfa618e5dbb03f1ee, 0x97818394b29796fd},
    {0x2f3003db37858e4a, 0x956a9ffb2d8d672a, 0x6c69b8f88173fe8a, 0x14427fc04672c78a},
    {0xc45ec7bd8f15f4c5, 0x80bb118fa76f4475, 0xbc88e4aeb775de52, 0xf4a3a6981e00b882},
    {0x1563a3a9338ff48e, 0x89f9b7d524565faa, 0xfde05a7c20edf1b6, 0x362c42065ae9ca36},
    {0x3d98fe4e433529ce, 0xa74b9a7374f93a53, 0x86814e6f591ff5d0, 0x9f5ad8af81ad9d0e},
    {0x6a6234ee670605a7, 0x2717b96ebe280b8b, 0x3f1080c626077447, 0x7b487ec66f7ea0e0},
    {0xc0a4f84aa50a550d, 0x9ef18e979fe7e391, 0xd48d605081727686, 0x62b0e5f3415a9e7e},
    {0x7a205440ec1f9ffc, 0x84c9f4ce001ae4e3, 0xd895fa9df594d74f, 0xa554c324117e2e55},
    {0x286efebd2872df5b, 0xb2c4a50fe27ff578, 0x2ed349eeef7c8905, 0x7f5928eb85937e44},
    {0x4a3124b337695f70, 0x65e4d61df128865e, 0xe720b95104771bc7, 0x8a87d423e843fe74},
    {0xf2947692a3e8297d, 0xc1d9309b097acbdd, 0xe01bdc5bfb301b1d, 0xbf829cf24f4924da},
    {0xffbf70b431bae7a4, 0x48bcf8de0544320d, 0x39d3bb5332fcae3b, 0xa08b29e0c1c39f45},
    {0x0f09aef7fd05c9e5, 0x34f1904212347094, 0x95ed44e301b771a2, 0x4a982f4f368e3be9},
    {0x15f66ca0631d4088, 0xffaf52874b44c147, 0x30c60ae2f14abb7e, 0xe68c6eccc5b67046},
    {0x00ca4fbd56a4d5a4, 0xae183ec84b849dda, 0xadd1643045ce5773, 0x67255c1468cea6e8},
    {0x16e10ecbf28cdaa3, 0x9a99949a5806e933, 0x7b846fc220b2601f, 0x1885d1a07facced1},
    {0xd319dd8da15b5932, 0x46b4a5aac01c9a50, 0xba6b04e467633d9f, 0x7eee560bab19caf6},
    {0x742128a9ea79b11f, 0xee51363b35f7bde9, 0x76d350755aac571d, 0x01707da3fec2463a},
    {0x42d8a498afc135f7, 0x79676b9e20eced78, 0xa8db3aea15638341, 0x832c83324d3bc3fa},
    {0xf347271c1f3b40a7, 0x9a762db734f04059, 0xfd4f21d26c4e3ee7, 0xef5957dc398dfdb8},
    {0xdaeb492b490c9b8d, 0x0d70f36849d7a25b, 0x84558d7ad0ae3b7d, 0x658ef8e4f0e9a5f5},
    {0x533b1036f4a2b8a0, 0x5aec3e759e07a80c, 0x4f88e85692946891, 0x4cbcbaf8555cb05b},
    {0x7b9487f3993bbbe3, 0x5d1c6b72d6f4da75, 0x6db334dc28acae64, 0x71db28b850a5346c},
    {0x2a518d10f2e261f8, 0xfc75dd593364dbe3, 0xa23fce43f1bcac1c, 0xb043e8023cd1bb67},
    {0x75a12988ca5b0a33, 0x5c5316b44d19347f, 0x1e4d790ec3943b92, 0x3fafeeb6d7757479},
    {0x21391abef7d4a8ea, 0x5127234c097ef45c, 0xd23c32ba5324a326, 0xadd5a66d4a17a344},
    {0x08c9f2afa63e1db5, 0x563c6b91983d5983, 0x4d608672a17cf84c, 0xf6c76e08cc3ee246},
    {0x5e76bcb1b333982f, 0x2ae6c4efa566d62b, 0x36d4c1bee8b6f406, 0x6321efbc1582ee74},
    {0x69c953f40d4ec1fd, 0x26585806c45a7da7, 0x16fae0061614c17e, 0x3f9d63283daf907e},
    {0x0cd29b00e3f2c9d2, 0x300cd4b730ceaa5f, 0x9832e0f216512a74, 0x9af8cee3d830eb0d},
    {0x9279f1b57b9ec54b, 0xd36886046ee651ff, 0x316796e6574d239b, 0x05750a17f3a6e6cc},
    {0xce6c3213d98176b1, 0x62a205f88452173c, 0x47154778b3cb2bf4, 0x486a9323825446ff},
    {0x65655e4e0758df38, 0x8e5086fc897cfcf2, 0x86ca0bd0442e7031, 0x4e477830a20940f0},
    {0x8338f7d139eea065, 0xbd3a2ce437e95ef7, 0x6ff8130126b29721, 0xe7de9fefd1ed44a3},
    {0xd992257615dfa08b, 0xbe42dc12f6f7853c, 0x7eb027ab7ceca7d8, 0xdea83eaada7d8d53},
    {0xd86902bd93ce25aa, 0xf908731afd43f65a, 0xa5194a17daef5fc0, 0x6a21fd4c33664d97},
    {0x701541db3198b435, 0x9b54cdedbb0f1eea, 0x72409751a163d09a, 0xe26f4791bf9d75f6},};

namespace {

// H(0) of each width: the compression of an all-zero block into a state whose first two
// bytes are the width in bits (big-endian), in the layout of JhContext::H.
const uint64_t kIv224[16] = {
    0xac989af962ddfe2d, 0xe734d619d6ac7cae, 0x161230bc051083a4, 0x941466c9c63860b8,
    0x6f7080259f89d966, 0xdc1a9b1d1ba39ece, 0x106e367b5f32e811, 0xc106fa027f8594f9,
    0xb340c8d85c1b4f1b, 0x9980736e7fa1f697, 0xd3a3eaada593dfdc, 0x689a53c9dee831a4,
    0xe4a186ec8aa9b422, 0xf06ce59c95ac74d5, 0xbf2babb5ea0d9615, 0x6eea64ddf0dc1196,
};
const uint64_t kIv256[16] = {
    0xebd3202c41a398eb, 0xc145b29c7bbecd92, 0xfac7d4609151931c, 0x038a507ed6820026,
    0x45b92677269e23a4, 0x77941ad4481afbe0, 0x7a176b0226abb5cd, 0xa82fff0f4224f056,
    0x754d2e7f8996a371, 0x62e27df70849141d, 0x948f2476f7957627, 0x6c29804757b6d587,
    0x6c0d8eac2d275e5c, 0x0f7a0557c6508451, 0xea12247067d3e47b, 0x69d71cd313abe389,
};
const uint64_t kIv384[16] = {
    0x8a3913d8c63b1e48, 0x9b87de4a895e3b6d, 0x2ead80d468eafa63, 0x67820f4821cb2c33,
    0x28b982904dc8ae98, 0x4942114130ea55d4, 0xec474892b255f536, 0xe13cf4ba930a25c7,
    0x4c45db278a7f9b56, 0x0eaf976349bdfc9e, 0xcd80aa267dc29f58, 0xda2eeb9d8c8bc080,
    0x3a37d5f8e881798a, 0x717ad1ddad6739f4, 0x94d375a4bdd3b4a9, 0x7f734298ba3f6c97,
};
const uint64_t kIv512[16] = {
    0x17aa003e964bd16f, 0x43d5157a052e6a63, 0x0bef970c8d5e228a, 0x61c3b3f2591234e9,
    0x1e806f53c1a01d89, 0x806d2bea6b05a92a, 0xa6ba7520dbcc8e58, 0xf73bf8ba763a0fa9,
    0x694ae34105e66901, 0x5ae66f2e8e8ab546, 0x243c84c1d0a74710, 0x99c15a2db1716e3b,
    0x56f8b19decf657cf, 0x56b116577c8806a7, 0xfb1785e6dffcc2e3, 0x4bdd8ccc78465a54,
};

// The bit-slice S-box on one 64-bit half of four words: S0 where rc has a 0 bit, S1 where
// it has a 1 bit.
JH_ALWAYS_INLINE void Sbox(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, uint64_t rc)
{
    // Each bit position is an independent 4-bit S-box input with a as its top bit and d as its
    // lowest. Traced for input 0000: with rc = 0 the result is a, b, c, d = 1, 0, 0, 1, so S0(0) =
    // 9; with rc = 1 it is 0, 0, 1, 1, so S1(0) = 3. The statements update in place and read
    // earlier results, so their order is part of the function.
    d = ~d;
    a ^= rc & ~c;
    // t has to be taken between the two updates of a: it needs the value already mixed with rc,
    // and it is used again in the last two steps, when a and b have both changed.
    const uint64_t t = rc ^ (a & b);
    a ^= c & d;
    d ^= ~b & c;
    b ^= a & c;
    c ^= a & ~d;
    a ^= b | d;
    d ^= b & c;
    b ^= t & a;
    c ^= t;
}

// The linear layer on one half: a is (x0, x2, x4, x6), b is (x1, x3, x5, x7).
JH_ALWAYS_INLINE void Linear(uint64_t& a0, uint64_t& a1, uint64_t& a2, uint64_t& a3,
                             uint64_t& b0, uint64_t& b1, uint64_t& b2, uint64_t& b3)
{
    // These four lines are b ^= 2·a in GF(16) with the polynomial x^4 + x + 1, index 0 being the
    // top bit. Doubling moves each bit up one place, and the bit that falls out of a0 returns in
    // the two lowest places. Example: a = 8 has a0 alone set, 2·8 = 3, and indeed just b2 and b3
    // are flipped.
    b0 ^= a1;
    b1 ^= a2;
    b2 ^= a3 ^ a0;
    b3 ^= a0;
    // The same doubling in the other direction, a ^= 2·b, and it must read the b already updated
    // above. Working from the old b would give a different linear map.
    a0 ^= b1;
    a1 ^= b2;
    a2 ^= b3 ^ b0;
    a3 ^= b0;
}

// Exchange of adjacent 2^K-bit groups in one 128-bit word (hi, lo).
template <int K>
JH_ALWAYS_INLINE void Omega(uint64_t& hi, uint64_t& lo)
{
    // For K below 5 the mask m selects the lower group of every pair, and both groups trade places
    // by a shift of s bits. With K = 2 the byte 0xA7 becomes (0x07 << 4) | 0x0A = 0x7A. Applying
    // the exchange twice restores the word.
    if constexpr (K < 5) {
        constexpr unsigned s = 1u << K;
        constexpr uint64_t m = K == 0 ? 0x5555555555555555ULL
                             : K == 1 ? 0x3333333333333333ULL
                             : K == 2 ? 0x0F0F0F0F0F0F0F0FULL
                             : K == 3 ? 0x00FF00FF00FF00FFULL
                                      : 0x0000FFFF0000FFFFULL;
        hi = ((hi & m) << s) | ((hi >> s) & m);
        lo = ((lo & m) << s) | ((lo >> s) & m);
    } else if constexpr (K == 5) {
        hi = (hi << 32) | (hi >> 32);
        lo = (lo << 32) | (lo >> 32);
    } else {
        // At K = 6 the groups are 64 bits wide, so the exchange is a swap of the two words
        // themselves; this is the one case where hi and lo interact.
        std::swap(hi, lo);
    }
}

// R is a template parameter so that both the round constants and the exchange width are fixed at
// compile time, leaving no table index or branch on the round number in the generated round.
template <size_t R>
JH_ALWAYS_INLINE void E8Round(uint64_t* x)
{
    constexpr uint64_t c0 = kJhRoundConstants[R][0], c1 = kJhRoundConstants[R][1];
    constexpr uint64_t c2 = kJhRoundConstants[R][2], c3 = kJhRoundConstants[R][3];
    // Word x(i) of the state is the pair x[2i], x[2i+1]. The first two S-box calls cover the high
    // and low halves of the even words x0, x2, x4, x6 with c0 and c1, the other two the odd words
    // with c2 and c3.
    Sbox(x[0], x[4], x[8], x[12], c0);
    Sbox(x[1], x[5], x[9], x[13], c1);
    Sbox(x[2], x[6], x[10], x[14], c2);
    Sbox(x[3], x[7], x[11], x[15], c3);
    Linear(x[0], x[4], x[8], x[12], x[2], x[6], x[10], x[14]);
    Linear(x[1], x[5], x[9], x[13], x[3], x[7], x[11], x[15]);
    // The permutation pattern has period 7: round 0 exchanges single bits, round 6 whole 64-bit
    // halves, round 7 single bits again. The 42 rounds are six full periods.
    constexpr int k = R % 7;
    // Just the odd words are permuted; the even words keep their bit positions, which shifts the
    // pairing between the two sets for the next round's linear layer.
    Omega<k>(x[2], x[3]);
    Omega<k>(x[6], x[7]);
    Omega<k>(x[10], x[11]);
    Omega<k>(x[14], x[15]);
}

// The fold over the comma operator guarantees left-to-right evaluation, so the rounds run as 0, 1,
// ... 41.
template <size_t... R>
JH_ALWAYS_INLINE void E8Rounds(uint64_t* x, std::index_sequence<R...>)
{
    (E8Round<R>(x), ...);
}

// F8: the block enters the first half of the state before E8 and the second half after.
JH_ALWAYS_INLINE void Compress(uint64_t* h, const unsigned char* block)
{
    // The block is kept in m because it is needed again after the rounds, when h[0..7] no longer
    // reveals it. ReadLE64 fixes the byte order, so the result does not depend on the host.
    uint64_t m[8];
    for (int k = 0; k < 8; ++k) m[k] = ReadLE64(block + 8 * k);
    for (int k = 0; k < 8; ++k) h[k] ^= m[k];
    E8Rounds(h, std::make_index_sequence<42>());
    for (int k = 0; k < 8; ++k) h[8 + k] ^= m[k];
}

void CompressBlocksPortable(uint64_t* state, const unsigned char* blocks, size_t count)
{
    // Working on a local copy matters for speed: blocks is a byte pointer and may legally alias
    // state, which would otherwise force stores and reloads around the block reads. A count of 0
    // writes the state back unchanged.
    uint64_t h[16];
    std::memcpy(h, state, sizeof(h));
    for (; count > 0; --count, blocks += 64) Compress(h, blocks);
    std::memcpy(state, h, sizeof(h));
}

#ifdef JH_HAVE_SSE2
// The same rounds on 128-bit registers: e[i] holds the state word x(2i) as (H[4i], H[4i+1])
// and o[i] the word x(2i+1), so each S-box and linear-layer line above covers both halves at
// once. SSE2 is part of every x86-64 processor.
JH_ALWAYS_INLINE void SboxSse2(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i rc)
{
    d = _mm_xor_si128(d, _mm_set1_epi32(-1));
    // _mm_andnot_si128 complements its first operand, so this is rc & ~c. The operands look
    // reversed against the scalar Sbox here and in the other andnot lines; swapping them changes
    // the S-box.
    a = _mm_xor_si128(a, _mm_andnot_si128(c, rc));
    const __m128i t = _mm_xor_si128(rc, _mm_and_si128(a, b));
    a = _mm_xor_si128(a, _mm_and_si128(c, d));
    d = _mm_xor_si128(d, _mm_andnot_si128(b, c));
    b = _mm_xor_si128(b, _mm_and_si128(a, c));
    c = _mm_xor_si128(c, _mm_andnot_si128(d, a));
    a = _mm_xor_si128(a, _mm_or_si128(b, d));
    d = _mm_xor_si128(d, _mm_and_si128(b, c));
    b = _mm_xor_si128(b, _mm_and_si128(t, a));
    c = _mm_xor_si128(c, t);
}

template <int K>
JH_ALWAYS_INLINE __m128i OmegaSse2(__m128i v)
{
    if constexpr (K < 5) {
        constexpr int s = 1 << K;
        constexpr uint64_t m = K == 0 ? 0x5555555555555555ULL
                             : K == 1 ? 0x3333333333333333ULL
                             : K == 2 ? 0x0F0F0F0F0F0F0F0FULL
                             : K == 3 ? 0x00FF00FF00FF00FFULL
                                      : 0x0000FFFF0000FFFFULL;
        // The shifts work within each 64-bit lane, and a pair of groups spans at most 32 bits for
        // K below 5, so no pair crosses a lane boundary and one mask serves both halves.
        const __m128i mask = _mm_set1_epi64x(static_cast<long long>(m));
        return _mm_or_si128(_mm_slli_epi64(_mm_and_si128(v, mask), s), _mm_and_si128(_mm_srli_epi64(v, s), mask));
    } else if constexpr (K == 5) {
        // 0xB1 selects the 32-bit elements in the order 1, 0, 3, 2, which swaps the halves inside
        // each 64-bit lane; 0x4E in the next case selects 2, 3, 0, 1 and swaps the lanes.
        return _mm_shuffle_epi32(v, 0xB1);
    } else {
        return _mm_shuffle_epi32(v, 0x4E);
    }
}

// K must equal the round number modulo 7, and rc must point at that round's four constants: the
// first two go to the even words, the last two to the odd ones. The caller is responsible for
// keeping K and rc in step.
template <int K>
JH_ALWAYS_INLINE void RoundSse2(__m128i* e, __m128i* o, const uint64_t* rc)
{
    SboxSse2(e[0], e[1], e[2], e[3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc)));
    SboxSse2(o[0], o[1], o[2], o[3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc + 2)));
    // Linear with e in the role of a and o in the role of b: first o ^= 2·e, then e ^= 2·o from
    // the new o.
    o[0] = _mm_xor_si128(o[0], e[1]);
    o[1] = _mm_xor_si128(o[1], e[2]);
    o[2] = _mm_xor_si128(o[2], _mm_xor_si128(e[3], e[0]));
    o[3] = _mm_xor_si128(o[3], e[0]);
    e[0] = _mm_xor_si128(e[0], o[1]);
    e[1] = _mm_xor_si128(e[1], o[2]);
    e[2] = _mm_xor_si128(e[2], _mm_xor_si128(o[3], o[0]));
    e[3] = _mm_xor_si128(e[3], o[0]);
    for (int i = 0; i < 4; ++i) o[i] = OmegaSse2<K>(o[i]);
}

// x86 is little-endian: the block's 64-bit words load as they stand.
JH_ALWAYS_INLINE void CompressBlocksVector(uint64_t* state, const unsigned char* blocks, size_t count)
{
    // The eight registers are loaded once, carried across all blocks and stored once at the end,
    // so a long run of blocks pays for the state transfer a single time. Unaligned loads are used
    // throughout because blocks may point anywhere in the caller's input.
    __m128i e[4], o[4];
    const __m128i* hp = reinterpret_cast<const __m128i*>(state);
    for (int i = 0; i < 4; ++i) {
        e[i] = _mm_loadu_si128(hp + 2 * i);
        o[i] = _mm_loadu_si128(hp + 2 * i + 1);
    }
    for (; count > 0; --count, blocks += 64) {
        const __m128i* mp = reinterpret_cast<const __m128i*>(blocks);
        const __m128i m0 = _mm_loadu_si128(mp), m1 = _mm_loadu_si128(mp + 1);
        const __m128i m2 = _mm_loadu_si128(mp + 2), m3 = _mm_loadu_si128(mp + 3);
        // The 64 bytes cover x0 to x3, and since even and odd words live in separate arrays, m0 to
        // m3 alternate between e and o. After the rounds the same four registers enter x4 to x7 in
        // the same pattern.
        e[0] = _mm_xor_si128(e[0], m0);
        o[0] = _mm_xor_si128(o[0], m1);
        e[1] = _mm_xor_si128(e[1], m2);
        o[1] = _mm_xor_si128(o[1], m3);
        // Unrolled by one permutation period, because K has to be a compile-time constant; six
        // passes of seven make the 42 rounds.
        for (int r = 0; r < 42; r += 7) {
            RoundSse2<0>(e, o, kJhRoundConstants[r]);
            RoundSse2<1>(e, o, kJhRoundConstants[r + 1]);
            RoundSse2<2>(e, o, kJhRoundConstants[r + 2]);
            RoundSse2<3>(e, o, kJhRoundConstants[r + 3]);
            RoundSse2<4>(e, o, kJhRoundConstants[r + 4]);
            RoundSse2<5>(e, o, kJhRoundConstants[r + 5]);
            RoundSse2<6>(e, o, kJhRoundConstants[r + 6]);
        }
        e[2] = _mm_xor_si128(e[2], m0);
        o[2] = _mm_xor_si128(o[2], m1);
        e[3] = _mm_xor_si128(e[3], m2);
        o[3] = _mm_xor_si128(o[3], m3);
    }
    __m128i* out = reinterpret_cast<__m128i*>(state);
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(out + 2 * i, e[i]);
        _mm_storeu_si128(out + 2 * i + 1, o[i]);
    }
}

void CompressBlocksSse2(uint64_t* state, const unsigned char* blocks, size_t count)
{
    CompressBlocksVector(state, blocks, count);
}

// The same code in the three-operand AVX encoding: no register copies before the
// destructive two-operand SSE2 forms, about a third fewer instructions per round.
__attribute__((target("avx2"))) void CompressBlocksAvx2(uint64_t* state, const unsigned char* blocks, size_t count)
{
    CompressBlocksVector(state, blocks, count);
}
#endif // JH_HAVE_SSE2

using CompressBlocksFn = void (*)(uint64_t* state, const unsigned char* blocks, size_t count);

// The local static is initialised once, on the first call, and C++ makes that initialisation
// thread-safe. The choice ignores the test switches, which ActiveCompress applies on top.
CompressBlocksFn FastestCompress()
{
#ifdef JH_HAVE_SSE2
    static const CompressBlocksFn fastest = GetCpuFeatures().avx2 ? CompressBlocksAvx2 : CompressBlocksSse2;
    return fastest;
#else
    return CompressBlocksPortable;
#endif
}

// Relaxed order suffices for both switches: each is a lone flag that publishes no other data.
std::atomic<bool> g_portable_only{false};
std::atomic<bool> g_narrow_only{false};

inline CompressBlocksFn ActiveCompress()
{
    // Tested first, so the portable switch wins when both are set. The narrow switch has no
    // visible effect on a processor without AVX2, since SSE2 is then the fastest choice already.
    if (g_portable_only.load(std::memory_order_relaxed)) return CompressBlocksPortable;
#ifdef JH_HAVE_SSE2
    if (g_narrow_only.load(std::memory_order_relaxed)) return CompressBlocksSse2;
#endif
    return FastestCompress();
}

// Relies on ctx->ptr being below the buffer size on entry and restores that on exit: a buffer that
// becomes full is compressed at once, never left for the next call. Example: with ptr = 60 and len
// = 200, 4 bytes complete the buffer, three blocks are compressed from the input and 4 bytes
// remain in buf.
void JhAbsorb(JhContext* ctx, const void* data, size_t len)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t ptr = ctx->ptr;
    if (len < sizeof(ctx->buf) - ptr) {
        // The test on len keeps memcpy from being called with a null data pointer, which is
        // undefined even for zero bytes.
        if (len != 0) std::memcpy(ctx->buf + ptr, in, len);
        ctx->ptr = ptr + len;
        return;
    }
    // Fetched once per call, and only when at least one block is ready, so every block of this
    // call goes through the same implementation.
    const CompressBlocksFn compress = ActiveCompress();
    if (ptr != 0) {
        const size_t take = sizeof(ctx->buf) - ptr;
        std::memcpy(ctx->buf + ptr, in, take);
        compress(ctx->H, ctx->buf, 1);
        ++ctx->block_count;
        in += take;
        len -= take;
    }
    // Whole blocks straight from the input, the rest into buf.
    const size_t whole = len / sizeof(ctx->buf);
    if (whole != 0) compress(ctx->H, in, whole);
    ctx->block_count += whole;
    in += whole * sizeof(ctx->buf);
    len -= whole * sizeof(ctx->buf);
    if (len != 0) std::memcpy(ctx->buf, in, len);
    ctx->ptr = len;
}

// buf is left as it is: with ptr at 0 its old bytes are overwritten before any block is compressed
// from it.
void Start(JhContext* ctx, const uint64_t* iv)
{
    ctx->ptr = 0;
    std::memcpy(ctx->H, iv, sizeof(ctx->H));
    ctx->block_count = 0;
}

// w is the digest length in 32-bit words, and iv must be the starting state of the same width,
// since the context is restarted from it. n must be 0 to 7.
void JhFinal(JhContext* ctx, unsigned ub, unsigned n, void* dst, size_t w, const uint64_t* iv)
{
    // 128 bytes is the largest padding, reached when ptr is 0 but extra bits are present.
    unsigned char pad[128];
    const unsigned z = 0x80u >> n;
    const size_t ptr = ctx->ptr;
    // Keeps the top n bits of ub, sets the bit below them as the end marker and clears the rest.
    // For ub = 0xA0 and n = 3, z is 0x10 and the byte becomes 0xB0; for n = 0 it is 0x80 whatever
    // ub holds.
    pad[0] = static_cast<unsigned char>((ub & (0u - z)) | z);
    // A whole number of blocks takes one padding block, anything else completes the
    // current block and adds one more.
    const size_t padlen = (ptr == 0 && n == 0) ? 64 : 128 - ptr;
    // Zeroes what lies between the marker byte and the 16-byte length field. The shortest padding
    // is 64 bytes, so the size cannot go below 47.
    std::memset(pad + 1, 0, padlen - 17);
    const uint64_t blocks = ctx->block_count;
    // The message length in bits is a 128-bit big-endian number. A block is 512 = 2^9 bits, so the
    // 9 bits that blocks << 9 pushes out of the low word are exactly blocks >> 55.
    WriteBE64(pad + padlen - 16, blocks >> 55);
    // 8 * ptr + n is at most 511 and the shifted count has nine zero low bits, so the sum never
    // carries into the high word. A 3-byte message gives 24 here, with padlen 125.
    WriteBE64(pad + padlen - 8, (blocks << 9) + 8 * ptr + n);
    // The length is already in pad, so it does not matter that this call advances block_count.
    // Data and padding together end on a block boundary, so nothing stays buffered and H is final.
    JhAbsorb(ctx, pad, padlen);
    for (int k = 0; k < 8; ++k) WriteLE64(pad + 8 * k, ctx->H[8 + k]);
    // pad is reused as the output buffer once absorbed. The digest is the tail of the last 64
    // state bytes: w = 7 copies 28 bytes from offset 36, w = 16 all 64.
    std::memcpy(dst, pad + 64 - 4 * w, 4 * w);
    Start(ctx, iv);
}

} // namespace

// Start records no width besides the starting state, so a message must be closed by the member of
// the width that began it. The Update members are identical; the Close members supply w and the
// state for the restart.
void Jh224Init(JhContext* ctx) { Start(ctx, kIv224); }
void Jh224Update(JhContext* ctx, const void* data, size_t len) { JhAbsorb(ctx, data, len); }
void Jh224Close(JhContext* ctx, void* dst) { JhFinal(ctx, 0, 0, dst, 7, kIv224); }
void Jh224AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst) { JhFinal(ctx, ub, n, dst, 7, kIv224); }

void Jh256Init(JhContext* ctx) { Start(ctx, kIv256); }
void Jh256Update(JhContext* ctx, const void* data, size_t len) { JhAbsorb(ctx, data, len); }
void Jh256Close(JhContext* ctx, void* dst) { JhFinal(ctx, 0, 0, dst, 8, kIv256); }
void Jh256AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst) { JhFinal(ctx, ub, n, dst, 8, kIv256); }

void Jh384Init(JhContext* ctx) { Start(ctx, kIv384); }
void Jh384Update(JhContext* ctx, const void* data, size_t len) { JhAbsorb(ctx, data, len); }
void Jh384Close(JhContext* ctx, void* dst) { JhFinal(ctx, 0, 0, dst, 12, kIv384); }
void Jh384AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst) { JhFinal(ctx, ub, n, dst, 12, kIv384); }

void Jh512Init(JhContext* ctx) { Start(ctx, kIv512); }
void Jh512Update(JhContext* ctx, const void* data, size_t len) { JhAbsorb(ctx, data, len); }
void Jh512Close(JhContext* ctx, void* dst) { JhFinal(ctx, 0, 0, dst, 16, kIv512); }
void Jh512AddBitsAndClose(JhContext* ctx, unsigned ub, unsigned n, void* dst) { JhFinal(ctx, ub, n, dst, 16, kIv512); }

namespace jh_detail {

// Asks FastestCompress rather than ActiveCompress, so the answer stays the same while a test has a
// switch set.
bool HasAccelerated() { return FastestCompress() != CompressBlocksPortable; }

void SetPortableOnly(bool portable_only) { g_portable_only.store(portable_only, std::memory_order_relaxed); }

bool HasNarrow()
{
#ifdef JH_HAVE_SSE2
    // In this branch the fastest form is either AVX2 or SSE2, so being different from SSE2 means
    // AVX2 was chosen and a narrower form remains to be tested.
    return FastestCompress() != CompressBlocksSse2;
#else
    return false;
#endif
}

void SetNarrowOnly(bool narrow_only) { g_narrow_only.store(narrow_only, std::memory_order_relaxed); }

} // namespace jh_detail
