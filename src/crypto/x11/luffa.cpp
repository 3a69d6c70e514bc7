/*
 * Hashes a message in 32-byte blocks over a chain of W values of eight words each, where W is 3, 4
 * or 5. Absorb gathers input in the context's buffer and passes whole blocks to a rounds function;
 * Final runs the padding block and the blank rounds, and Output reads the digest from the chain. A
 * round injects the block into every chaining value, then runs one sub-permutation on each. The
 * rounds exist in a portable and an AVX2 form with the same chain layout in memory, so a change to
 * one needs the same change in the other. The public functions fix W and the digest length.
 */
#include "crypto/x11/luffa.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUFFA_HAVE_X86 1
#endif

namespace {

// Initial chaining values IV0..IV4; a context of w values starts from the first w.
const uint32_t kIv[40] = {
    0x6d251e69, 0x44b051e0, 0x4eaa6fb4, 0xdbf78465, 0x6e292011, 0x90152df4, 0xee058139, 0xdef610bb,
    0xc3b44b95, 0xd9d2f256, 0x70eee9a0, 0xde099fa3, 0x5d9b0557, 0x8fc944b3, 0xcf1ccf0e, 0x746cd581,
    0xf7efc89d, 0x5dba5781, 0x04016ce5, 0xad659c05, 0x0306194f, 0x666d1836, 0x24aa230a, 0x8b264ae7,
    0x858075d5, 0x36d79cce, 0xe571f7d7, 0x204b1f67, 0x35870c6a, 0x57e9e923, 0x14bcb808, 0x7cde72ce,
    0x6c68e9be, 0x5ec41e22, 0xc825b7c7, 0xaffb4363, 0xf5df3999, 0x0fc688f1, 0xb07224cc, 0x03e86cea,
};

// Step constants of Q0..Q4: per sub-permutation the eight values added to word 0, then the
// eight added to word 4.
constexpr uint32_t kStep[5][2][8] = {
    {{0x303994a6, 0xc0e65299, 0x6cc33a12, 0xdc56983e, 0x1e00108f, 0x7800423d, 0x8f5b7882, 0x96e1db12},
     {0xe0337818, 0x441ba90d, 0x7f34d442, 0x9389217f, 0xe5a8bce6, 0x5274baf4, 0x26889ba7, 0x9a226e9d}},
    {{0xb6de10ed, 0x70f47aae, 0x0707a3d4, 0x1c1e8f51, 0x707a3d45, 0xaeb28562, 0xbaca1589, 0x40a46f3e},
     {0x01685f3d, 0x05a17cf4, 0xbd09caca, 0xf4272b28, 0x144ae5cc, 0xfaa7ae2b, 0x2e48f1c1, 0xb923c704}},
    {{0xfc20d9d2, 0x34552e25, 0x7ad8818f, 0x8438764a, 0xbb6de032, 0xedb780c8, 0xd9847356, 0xa2c78434},
     {0xe25e72c1, 0xe623bb72, 0x5c58a4a4, 0x1e38e2e7, 0x78e38b9d, 0x27586719, 0x36eda57f, 0x703aace7}},
    {{0xb213afa5, 0xc84ebe95, 0x4e608a22, 0x56d858fe, 0x343b138f, 0xd0ec4e3d, 0x2ceb4882, 0xb3ad2208},
     {0xe028c9bf, 0x44756f91, 0x7e8fce32, 0x956548be, 0xfe191be2, 0x3cb226e5, 0x5944a28e, 0xa1c4c355}},
    {{0xf0d2e9e3, 0xac11d7fa, 0x1bcb66f2, 0x6f2d9bc9, 0x78602649, 0x8edae952, 0x3b6ba548, 0xedae9520},
     {0x5090d577, 0x2d1925ab, 0xb46496ac, 0xd1925ab0, 0x29131ab6, 0x0fc053c3, 0x3f014f0c, 0xfc053c31}},
};

// Constants of a pair run together in 64-bit words: the lower sub-permutation in the low half.
struct PairConstants {
    // Indexed c[t][r]: t = 0 is for word 0 and t = 1 for word 4, at step r.
    uint64_t c[2][8];
};
// Joins the constants of sub-permutations lo and lo + 1. For lo = 2, c[0][0] is
// 0xb213afa5fc20d9d2: Q3's first constant in the high half, Q2's in the low half.
constexpr PairConstants MakePair(int lo)
{
    PairConstants p{};
    for (int t = 0; t < 2; ++t)
        for (int r = 0; r < 8; ++r) p.c[t][r] = uint64_t(kStep[lo][t][r]) | uint64_t(kStep[lo + 1][t][r]) << 32;
    return p;
}
constexpr PairConstants kPair01 = MakePair(0);
constexpr PairConstants kPair23 = MakePair(2);

inline uint32_t Rotl(uint32_t v, unsigned s) { return (v << s) | (v >> (32 - s)); }

// Two 32-bit words side by side, each rotated on its own.
inline uint64_t Rotl(uint64_t v, unsigned s)
{
    // m covers the low s bits of each half, the places where wrapped bits land. With s = 1 and v =
    // 0x80000000, the plain shift would push the top bit into the upper word; ~m drops it there
    // and the second term brings it back as bit 0 of its own word. s must lie in 1..31.
    uint64_t m = (uint64_t(1) << s) - 1;
    m |= m << 32;
    return ((v << s) & ~m) | ((v >> (32 - s)) & m);
}

// The 4-bit S-box on every bit position; a0 carries the least significant input bit.
template <typename T>
inline void SubCrumb(T& a0, T& a1, T& a2, T& a3)
{
    // The first input is saved because the next line overwrites it, and it is needed again for the
    // new a3 and a0. The statements depend on their order. As a check, a bit position with all
    // four inputs 0 ends with a0 = 1, a1 = 0, a2 = 1, a3 = 1, so the box maps 0 to 13.
    T t = a0;
    a0 |= a1;
    a2 ^= a3;
    a1 = ~a1;
    a0 ^= a3;
    a3 &= t;
    a1 ^= a3;
    a3 ^= a2;
    a2 &= a0;
    a0 = ~a0;
    a2 ^= a1;
    a1 |= a3;
    t ^= a1;
    a3 ^= a2;
    a2 &= a1;
    a1 ^= a0;
    a0 = t;
}

// Mixes two words by alternating rotations and xors, each line using the result of the one before.
// From u = 1, v = 0 the values run v = 1, u = 5, v = 0x4005, u = 0x5405 and finally v = 0x800a.
// The calls to Rotl resolve to the 32-bit or the 64-bit overload by T, so a pair of words is
// rotated separately.
template <typename T>
inline void MixWord(T& u, T& v)
{
    v ^= u;
    u = Rotl(u, 2) ^ v;
    v = Rotl(v, 14) ^ u;
    u = Rotl(u, 10) ^ v;
    v = Rotl(v, 1);
}

// The eight steps of one sub-permutation (or of two side by side in 64-bit words).
template <typename T>
inline void Steps(T* a, const T* c0, const T* c4)
{
    for (int r = 0; r < 8; ++r) {
        SubCrumb(a[0], a[1], a[2], a[3]);
        // The upper half enters the S-box turned by one place: word 5 is the least significant
        // input and word 4 the most significant. Passing 4, 5, 6, 7 instead would change every
        // digest.
        SubCrumb(a[5], a[6], a[7], a[4]);
        for (int k = 0; k < 4; ++k) MixWord(a[k], a[k + 4]);
        a[0] ^= c0[r];
        a[4] ^= c4[r];
    }
}

// Multiplication by x of a 256-bit value, in place.
inline void Times2(uint32_t* a)
{
    // The top word moves out and is folded back into words 0, 1, 3 and 4, the reduction by x^8 +
    // x^4 + x^3 + x + 1. A value with only word 7 set to 1 becomes one with 1 in those four words.
    // Going from the top down lets each word be read before it is overwritten.
    const uint32_t t = a[7];
    a[7] = a[6];
    a[6] = a[5];
    a[5] = a[4];
    a[4] = a[3] ^ t;
    a[3] = a[2] ^ t;
    a[2] = a[1];
    a[1] = a[0] ^ t;
    a[0] = t;
}

inline void Xor8(uint32_t* dst, const uint32_t* src)
{
    for (int k = 0; k < 8; ++k) dst[k] ^= src[k];
}

// 2*a xor b, into dst.
inline void Times2Xor(uint32_t* dst, const uint32_t* a, const uint32_t* b)
{
    // The doubling works on a copy, so a keeps its value for the calls that still need it.
    uint32_t t[8];
    std::memcpy(t, a, sizeof(t));
    Times2(t);
    for (int k = 0; k < 8; ++k) dst[k] = t[k] ^ b[k];
}

// Runs two sub-permutations for the price of one by packing word k of lo and hi into one 64-bit
// word. lo must be the lower-numbered one, since MakePair puts its constants in the low half.
inline void RunPair(uint32_t* lo, uint32_t* hi, const PairConstants& pc)
{
    uint64_t a[8];
    for (int k = 0; k < 8; ++k) a[k] = uint64_t(lo[k]) | uint64_t(hi[k]) << 32;
    Steps(a, pc.c[0], pc.c[1]);
    for (int k = 0; k < 8; ++k) {
        lo[k] = static_cast<uint32_t>(a[k]);
        hi[k] = static_cast<uint32_t>(a[k] >> 32);
    }
}

// Message injection and tweak of one round, on v (W x 8 words).
template <int W>
inline void Inject(uint32_t* v, const unsigned char* block)
{
    uint32_t* V[W];
    for (int j = 0; j < W; ++j) V[j] = v + 8 * j;

    // Every chaining value receives the same term: the xor of them all, times x. The sum has to be
    // complete before the first value changes. For W = 3 this is all the mixing between the
    // values.
    uint32_t t[8];
    std::memcpy(t, V[0], sizeof(t));
    for (int j = 1; j < W; ++j) Xor8(t, V[j]);
    Times2(t);
    for (int j = 0; j < W; ++j) Xor8(V[j], t);

    if constexpr (W == 4) {
        // Value j becomes twice itself xor its predecessor, with value 0 taking value 3. The
        // results go to u first because each old value is read twice.
        uint32_t u[4][8];
        Times2Xor(u[0], V[0], V[3]);
        Times2Xor(u[1], V[1], V[0]);
        Times2Xor(u[2], V[2], V[1]);
        Times2Xor(u[3], V[3], V[2]);
        std::memcpy(v, u, sizeof(u));
    } else if constexpr (W == 5) {
        // Two rings in opposite directions: the first combines each value's double with its
        // successor, the second with its predecessor. The first ring writes only to b and u, so
        // V[0] is still the old value when u[4] reads it; the second reads only b and u, so V can
        // then be overwritten in any order.
        uint32_t b[8], u[5][8];
        Times2Xor(b, V[0], V[1]);
        Times2Xor(u[1], V[1], V[2]);
        Times2Xor(u[2], V[2], V[3]);
        Times2Xor(u[3], V[3], V[4]);
        Times2Xor(u[4], V[4], V[0]);
        Times2Xor(V[0], b, u[4]);
        Times2Xor(V[4], u[4], u[3]);
        Times2Xor(V[3], u[3], u[2]);
        Times2Xor(V[2], u[2], u[1]);
        Times2Xor(V[1], u[1], b);
    }

    uint32_t m[8];
    for (int k = 0; k < 8; ++k) m[k] = ReadBE32(block + 4 * k);
    for (int j = 0; j < W; ++j) {
        // Value j is given the block times x^j, so m is doubled once between values and value 0
        // gets the block as it stands.
        if (j > 0) Times2(m);
        Xor8(V[j], m);
    }

    // The tweak turns words 4..7 of value j left by j bits. Value 0 is left out: it needs no
    // rotation, and Rotl with a count of 0 would shift by 32, which C++ leaves undefined.
    for (int j = 1; j < W; ++j)
        for (int k = 4; k < 8; ++k) V[j][k] = Rotl(V[j][k], j);
}

// The W sub-permutations of one round.
template <int W>
inline void PermutePortable(uint32_t* v)
{
    uint32_t* V[W];
    for (int j = 0; j < W; ++j) V[j] = v + 8 * j;
    // Sub-permutations run in pairs as far as W allows; with an odd W the last one, Q2 or Q4, runs
    // alone on 32-bit words.
    RunPair(V[0], V[1], kPair01);
    if constexpr (W == 3) {
        Steps(V[2], kStep[2][0], kStep[2][1]);
    } else {
        RunPair(V[2], V[3], kPair23);
        if constexpr (W == 5) Steps(V[4], kStep[4][0], kStep[4][1]);
    }
}

// Full rounds over `count` 32-byte blocks.
template <int W>
void RoundsPortable(uint32_t* v, const unsigned char* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 32) {
        Inject<W>(v, blocks);
        PermutePortable<W>(v);
    }
}

#ifdef LUFFA_HAVE_X86
// The target attribute allows AVX2 in these functions without building the whole program for it,
// so they may be entered only after the processor check in FastestRounds. The inlined helpers
// carry the same target, as the compiler needs it to inline them into RoundsAvx2.
#define LUFFA_AVX2 __attribute__((target("avx2")))
#define LUFFA_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

// The step constants with sub-permutation j in lane j (lanes past the last one zero).
struct LaneConstants {
    // The alignment is required by the aligned loads in RoundsAvx2. Each c[r][t] fills exactly 32
    // bytes, so every row starts on such a boundary.
    alignas(32) uint32_t c[8][2][8];
};
constexpr LaneConstants MakeLaneConstants()
{
    LaneConstants l{};
    for (int r = 0; r < 8; ++r)
        for (int t = 0; t < 2; ++t)
            for (int j = 0; j < 5; ++j) l.c[r][t][j] = kStep[j][t][r];
    return l;
}
constexpr LaneConstants kLaneConstants = MakeLaneConstants();

// Rows r[0..7] become columns: afterwards r[k] holds the old word k of every row.
LUFFA_AVX2_INLINE void Transpose8(__m256i* r)
{
    // The unpack instructions work inside each 128-bit half, so u[k] holds word k of four rows in
    // its low half and word k + 4 in its high half. The final permutes join the matching halves of
    // rows 0..3 and 4..7. Applying the function twice restores the input.
    __m256i t[8], u[8];
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm256_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        u[4 * i] = _mm256_unpacklo_epi64(t[4 * i], t[4 * i + 2]);
        u[4 * i + 1] = _mm256_unpackhi_epi64(t[4 * i], t[4 * i + 2]);
        u[4 * i + 2] = _mm256_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);
        u[4 * i + 3] = _mm256_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
    }
}

template <int S>
LUFFA_AVX2_INLINE __m256i RotlX8(__m256i v)
{
    return _mm256_or_si256(_mm256_slli_epi32(v, S), _mm256_srli_epi32(v, 32 - S));
}

LUFFA_AVX2_INLINE void SubCrumbAvx2(__m256i& a0, __m256i& a1, __m256i& a2, __m256i& a3)
{
    const __m256i ones = _mm256_set1_epi32(-1);
    __m256i t = a0;
    a0 = _mm256_or_si256(a0, a1);
    a2 = _mm256_xor_si256(a2, a3);
    a1 = _mm256_xor_si256(a1, ones);
    a0 = _mm256_xor_si256(a0, a3);
    a3 = _mm256_and_si256(a3, t);
    a1 = _mm256_xor_si256(a1, a3);
    a3 = _mm256_xor_si256(a3, a2);
    a2 = _mm256_and_si256(a2, a0);
    a0 = _mm256_xor_si256(a0, ones);
    a2 = _mm256_xor_si256(a2, a1);
    a1 = _mm256_or_si256(a1, a3);
    t = _mm256_xor_si256(t, a1);
    a3 = _mm256_xor_si256(a3, a2);
    a2 = _mm256_and_si256(a2, a1);
    a1 = _mm256_xor_si256(a1, a0);
    a0 = t;
}

LUFFA_AVX2_INLINE void MixWordAvx2(__m256i& u, __m256i& v)
{
    v = _mm256_xor_si256(v, u);
    u = _mm256_xor_si256(RotlX8<2>(u), v);
    v = _mm256_xor_si256(RotlX8<14>(v), u);
    u = _mm256_xor_si256(RotlX8<10>(u), v);
    v = RotlX8<1>(v);
}

// Multiplication by x of the 256-bit value in one register (word k in lane k).
LUFFA_AVX2_INLINE __m256i Times2Avx2(__m256i a)
{
    // The rotation by one lane already brings word 7 into lane 0, so the mask adds it only to
    // lanes 1, 3 and 4, as in Times2.
    const __m256i moved = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    const __m256i top = _mm256_permutevar8x32_epi32(a, _mm256_set1_epi32(7));
    return _mm256_xor_si256(moved, _mm256_and_si256(top, _mm256_setr_epi32(0, -1, 0, -1, -1, 0, 0, 0)));
}

// Inject<W> with chaining value j in register v[j], word k in lane k.
template <int W>
LUFFA_AVX2_INLINE void InjectAvx2(__m256i* v, const unsigned char* block)
{
    __m256i t = v[0];
    for (int j = 1; j < W; ++j) t = _mm256_xor_si256(t, v[j]);
    t = Times2Avx2(t);
    for (int j = 0; j < W; ++j) v[j] = _mm256_xor_si256(v[j], t);
    if constexpr (W == 4) {
        // All four results are formed before any register is replaced, since each old value is
        // used twice.
        const __m256i u0 = _mm256_xor_si256(Times2Avx2(v[0]), v[3]);
        const __m256i u1 = _mm256_xor_si256(Times2Avx2(v[1]), v[0]);
        const __m256i u2 = _mm256_xor_si256(Times2Avx2(v[2]), v[1]);
        const __m256i u3 = _mm256_xor_si256(Times2Avx2(v[3]), v[2]);
        v[0] = u0;
        v[1] = u1;
        v[2] = u2;
        v[3] = u3;
    } else if constexpr (W == 5) {
        const __m256i b = _mm256_xor_si256(Times2Avx2(v[0]), v[1]);
        const __m256i u1 = _mm256_xor_si256(Times2Avx2(v[1]), v[2]);
        const __m256i u2 = _mm256_xor_si256(Times2Avx2(v[2]), v[3]);
        const __m256i u3 = _mm256_xor_si256(Times2Avx2(v[3]), v[4]);
        const __m256i u4 = _mm256_xor_si256(Times2Avx2(v[4]), v[0]);
        v[0] = _mm256_xor_si256(Times2Avx2(b), u4);
        v[4] = _mm256_xor_si256(Times2Avx2(u4), u3);
        v[3] = _mm256_xor_si256(Times2Avx2(u3), u2);
        v[2] = _mm256_xor_si256(Times2Avx2(u2), u1);
        v[1] = _mm256_xor_si256(Times2Avx2(u1), b);
    }
    // The block as eight big-endian words.
    const __m256i bswap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    // The load is unaligned because block may point anywhere in the caller's data.
    __m256i m = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)), bswap);
    for (int j = 0; j < W; ++j) {
        if (j > 0) m = Times2Avx2(m);
        v[j] = _mm256_xor_si256(v[j], m);
    }
    for (int j = 1; j < W; ++j) {
        // Counts are per lane: for j = 2, lanes 4..7 shift left by 2 and right by 30. The AVX2
        // variable shift gives zero for a count of 32, unlike a C++ shift.
        const __m256i left = _mm256_setr_epi32(0, 0, 0, 0, j, j, j, j);
        const __m256i right = _mm256_setr_epi32(0, 0, 0, 0, 32 - j, 32 - j, 32 - j, 32 - j);
        // Lanes 0..3 shift by 0 and 32: the word itself or-ed with zero.
        v[j] = _mm256_or_si256(_mm256_sllv_epi32(v[j], left), _mm256_srlv_epi32(v[j], right));
    }
}

// Whole rounds on registers: the injection with one chaining value per register, the
// sub-permutations, which are the bulk of the work, all at once after a transposition that
// puts sub-permutation j in lane j of eight registers (one per word).
template <int W>
LUFFA_AVX2 void RoundsAvx2(uint32_t* chain, const unsigned char* blocks, size_t count)
{
    __m256i v[8];
    for (int j = 0; j < 8; ++j) {
        // For W below 8 the spare registers start as zero and pass through the steps as well. The
        // steps never mix lanes and the spare registers are not stored, so their contents do not
        // reach the chain.
        v[j] = j < W ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chain + 8 * j)) : _mm256_setzero_si256();
    }
    for (; count > 0; --count, blocks += 32) {
        InjectAvx2<W>(v, blocks);
        Transpose8(v);
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) {
            SubCrumbAvx2(v[0], v[1], v[2], v[3]);
            SubCrumbAvx2(v[5], v[6], v[7], v[4]);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) MixWordAvx2(v[k], v[k + 4]);
            v[0] = _mm256_xor_si256(v[0], _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneConstants.c[r][0])));
            v[4] = _mm256_xor_si256(v[4], _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneConstants.c[r][1])));
        }
        // Back to one chaining value per register, the form that the next injection and the final
        // store expect.
        Transpose8(v);
    }
    for (int j = 0; j < W; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(chain + 8 * j), v[j]);
}
#endif // LUFFA_HAVE_X86

template <int W>
using RoundsFn = void (*)(uint32_t* v, const unsigned char* blocks, size_t count);

// Chosen once, on first use, from what the processor offers.
template <int W>
RoundsFn<W> FastestRounds()
{
#ifdef LUFFA_HAVE_X86
    // Each W has its own static, set under the language's thread-safe initialisation of local
    // statics.
    static const RoundsFn<W> fastest = GetCpuFeatures().avx2 ? RoundsAvx2<W> : RoundsPortable<W>;
    return fastest;
#else
    return RoundsPortable<W>;
#endif
}

// Relaxed order is enough because the flag publishes no other data. Absorb and Final read it
// through ActiveRounds once per call, so one call never mixes the two forms.
std::atomic<bool> g_portable_only{false};

template <int W>
inline RoundsFn<W> ActiveRounds()
{
    return g_portable_only.load(std::memory_order_relaxed) ? RoundsPortable<W> : FastestRounds<W>();
}

template <int W>
void Absorb(unsigned char* buf, size_t* ptr_field, uint32_t* chain, const void* data, size_t len)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t ptr = *ptr_field;
    // Input that does not fill the block is only stored. Input that fills it exactly goes on to
    // the rounds, which keeps the pending count in 0..31. A full block need not be held back, as
    // Final always adds a padding block of its own.
    if (len < 32 - ptr) {
        // With len 0, data may be null, which memcpy does not permit even for zero bytes.
        if (len != 0) std::memcpy(buf + ptr, in, len);
        *ptr_field = ptr + len;
        return;
    }
    const RoundsFn<W> rounds = ActiveRounds<W>();
    if (ptr != 0) {
        // Tops up the pending block first. With 20 bytes pending and 80 new ones, 12 complete the
        // buffer, 64 run as two blocks from the input and 4 stay pending.
        const size_t take = 32 - ptr;
        std::memcpy(buf + ptr, in, take);
        rounds(chain, buf, 1);
        in += take;
        len -= take;
    }
    // Whole blocks straight from the input, the rest into buf.
    const size_t whole = len / 32;
    if (whole != 0) rounds(chain, in, whole);
    in += 32 * whole;
    len -= 32 * whole;
    if (len != 0) std::memcpy(buf, in, len);
    *ptr_field = len;
}

// The xor of all chaining values, word k big-endian at out + 4k, for `words` words.
template <int W>
void Output(const uint32_t* v, unsigned char* out, size_t words)
{
    for (size_t k = 0; k < words; ++k) {
        uint32_t z = v[k];
        for (int j = 1; j < W; ++j) z ^= v[8 * j + k];
        WriteBE32(out + 4 * k, z);
    }
}

// Padding round and blank round(s); `first` words of the first output, `second` words of
// the output after a second blank round (0 for the three-value widths).
template <int W>
void Final(unsigned char* buf, size_t ptr, uint32_t* chain, unsigned ub, unsigned n, void* dst, size_t first,
           size_t second)
{
    // z is the padding's one bit, placed just after the n extra bits; 0u - z keeps the bits of ub
    // from there upwards. For n = 3 and ub = 0xa0, z is 0x10 and the byte becomes 0xb0: bits 101,
    // then the 1. For n = 0 the byte is 0x80 whatever ub holds.
    const unsigned z = 0x80u >> n;
    buf[ptr] = static_cast<unsigned char>((ub & (0u - z)) | z);
    // No message length is added, so the padding fits in the current block even with 31 bytes
    // pending, when this clears nothing.
    std::memset(buf + ptr + 1, 0, 32 - ptr - 1);
    static const unsigned char kBlank[32] = {};
    unsigned char* out = static_cast<unsigned char*>(dst);
    const RoundsFn<W> rounds = ActiveRounds<W>();
    rounds(chain, buf, 1);
    // The digest is never read straight after the padding block; a round with an all-zero block
    // comes first.
    rounds(chain, kBlank, 1);
    Output<W>(chain, out, first);
    // The second part continues from the same chain after one more blank round and starts at byte
    // 32, so first must be 8 whenever second is not 0.
    if (second != 0) {
        rounds(chain, kBlank, 1);
        Output<W>(chain, out + 32, second);
    }
}

void Luffa3Absorb(Luffa224Context* ctx, const void* data, size_t len) { Absorb<3>(ctx->buf, &ctx->ptr, ctx->V, data, len); }

void Luffa3Final(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst, size_t words)
{
    Final<3>(ctx->buf, ctx->ptr, ctx->V, ub, n, dst, words, 0);
}

template <typename Ctx>
void Start(Ctx* ctx)
{
    // The size of V sets how many words are copied: 24, 32 or 40. buf needs no clearing, because
    // ptr = 0 marks it as empty.
    std::memcpy(ctx->V, kIv, sizeof(ctx->V));
    ctx->ptr = 0;
}

} // namespace

void Luffa224Init(Luffa224Context* ctx) { Start(ctx); }
void Luffa224Update(Luffa224Context* ctx, const void* data, size_t len) { Luffa3Absorb(ctx, data, len); }
void Luffa224Close(Luffa224Context* ctx, void* dst) { Luffa224AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa224AddBitsAndClose(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst)
{
    // Closing reads the chain and the pending bytes, so the reset has to come after it.
    Luffa3Final(ctx, ub, n, dst, 7);
    Luffa224Init(ctx);
}

void Luffa256Init(Luffa224Context* ctx) { Luffa224Init(ctx); }
void Luffa256Update(Luffa224Context* ctx, const void* data, size_t len) { Luffa3Absorb(ctx, data, len); }
void Luffa256Close(Luffa224Context* ctx, void* dst) { Luffa256AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa256AddBitsAndClose(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst)
{
    // Differs from Luffa-224 only in the eighth output word: start values and rounds are the same,
    // so the 224-bit digest is the first 28 bytes of this one.
    Luffa3Final(ctx, ub, n, dst, 8);
    Luffa256Init(ctx);
}

void Luffa384Init(Luffa384Context* ctx) { Start(ctx); }
void Luffa384Update(Luffa384Context* ctx, const void* data, size_t len) { Absorb<4>(ctx->buf, &ctx->ptr, ctx->V, data, len); }
void Luffa384Close(Luffa384Context* ctx, void* dst) { Luffa384AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa384AddBitsAndClose(Luffa384Context* ctx, unsigned ub, unsigned n, void* dst)
{
    // Eight words, then four after another blank round: 32 + 16 = 48 bytes.
    Final<4>(ctx->buf, ctx->ptr, ctx->V, ub, n, dst, 8, 4);
    Luffa384Init(ctx);
}

void Luffa512Init(Luffa512Context* ctx) { Start(ctx); }
void Luffa512Update(Luffa512Context* ctx, const void* data, size_t len) { Absorb<5>(ctx->buf, &ctx->ptr, ctx->V, data, len); }
void Luffa512Close(Luffa512Context* ctx, void* dst) { Luffa512AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa512AddBitsAndClose(Luffa512Context* ctx, unsigned ub, unsigned n, void* dst)
{
    Final<5>(ctx->buf, ctx->ptr, ctx->V, ub, n, dst, 8, 8);
    Luffa512Init(ctx);
}

namespace luffa_detail {

// Asks FastestRounds rather than ActiveRounds, so the answer does not change with SetPortableOnly.
// One width can speak for all, as the same processor check decides each.
bool HasAccelerated() { return FastestRounds<5>() != RoundsPortable<5>; }

void SetPortableOnly(bool portable_only) { g_portable_only.store(portable_only, std::memory_order_relaxed); }

} // namespace luffa_detail
