#include "crypto/x11/simd.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"

#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIMD_HAVE_X86 1
#endif

#define SIMD_ALWAYS_INLINE inline __attribute__((always_inline))

namespace {

// Each initial value is the chaining value that one ordinary compression gives from an
// all-zero chaining value for a block holding the member's name and version ("SIMD-512
// v1.1" and so on) followed by zero bytes. The unit tests re-derive them that way.
const uint32_t kIv224[16] = {
    0x33586E9F, 0x12FFF033, 0xB2D9F64D, 0x6F8FEA53,
    0xDE943106, 0x2742E439, 0x4FBAB5AC, 0x62B9FF96,
    0x22E7B0AF, 0xC862B3A8, 0x33E00CDC, 0x236B86A6,
    0xF64AE77C, 0xFA373B76, 0x7DC1EE5B, 0x7FB29CE8,
};
const uint32_t kIv256[16] = {
    0x4D567983, 0x07190BA9, 0x8474577B, 0x39D726E9,
    0xAAF3D925, 0x3EE20B03, 0xAFD5E751, 0xC96006D3,
    0xC2C2BA14, 0x49B3BCB4, 0xF67CAF46, 0x668626C9,
    0xE2EAA8D2, 0x1FF47833, 0xD0C661A5, 0x55693DE1,
};
const uint32_t kIv384[32] = {
    0x8A36EEBC, 0x94A3BD90, 0xD1537B83, 0xB25B070B,
    0xF463F1B5, 0xB6F81E20, 0x0055C339, 0xB4D144D1,
    0x7360CA61, 0x18361A03, 0x17DCB4B9, 0x3414C45A,
    0xA699A9D2, 0xE39E9664, 0x468BFE77, 0x51D062F8,
    0xB9E3BFE8, 0x63BECE2A, 0x8FE506B9, 0xF8CC4AC2,
    0x7AE11542, 0xB1AADDA1, 0x64B06794, 0x28D2F462,
    0xE64071EC, 0x1DEB91A8, 0x8AC8DB23, 0x3F782AB5,
    0x039B5CB8, 0x71DDD962, 0xFADE2CEA, 0x1416DF71,
};
const uint32_t kIv512[32] = {
    0x0BA16B95, 0x72F999AD, 0x9FECC2AE, 0xBA3264FC,
    0x5E894929, 0x8E9F30E5, 0x2F1DAA37, 0xF0F2C558,
    0xAC506643, 0xA90635A5, 0xE25B878B, 0xAAB7878F,
    0x88817F7A, 0x0A02892B, 0x559A7550, 0x598F657E,
    0x7EEF60A1, 0x6B70E3E8, 0x9C1714D1, 0xB958E2A8,
    0xAB02675E, 0xED1C014F, 0xCD8D65BB, 0xFDB7A257,
    0x09254899, 0xD699C7BC, 0x9019B6DC, 0x2B9022E4,
    0x8FA14956, 0x21BF9BD3, 0xB94D0943, 0x6FFDDC22,
};

// Powers 41^i mod 257; 41 is a primitive 256th root of unity modulo 257.
struct Twiddles {
    int32_t v[256];
};
constexpr Twiddles MakeTwiddles()
{
    Twiddles t{};
    int32_t x = 1;
    for (int i = 0; i < 256; ++i) {
        t.v[i] = x;
        x = x * 41 % 257;
    }
    return t;
}
constexpr Twiddles kTwiddle = MakeTwiddles();

// Entry i: w^((N-1)i) (ordinary) or w^((N-1)i) + w^((N-3)i) (final), modulo 257, with
// w = 41^(256/N). Adding them adds X^(N-1) (and X^(N-3)) to the message polynomial.
template <int N>
struct Offsets {
    int32_t ordinary[N];
    int32_t final[N];
};
template <int N>
constexpr Offsets<N> MakeOffsets()
{
    Offsets<N> o{};
    constexpr int step = 256 / N;
    for (int i = 0; i < N; ++i) {
        const int32_t a = kTwiddle.v[(step * (N - 1) * i) % 256];
        const int32_t b = kTwiddle.v[(step * (N - 3) * i) % 256];
        o.ordinary[i] = a;
        o.final[i] = (a + b) % 257;
    }
    return o;
}
constexpr Offsets<128> kSmallOffsets = MakeOffsets<128>();
constexpr Offsets<256> kBigOffsets = MakeOffsets<256>();

// 2^8 = -1 and 2^16 = 1 modulo 257: both folds keep the residue and shrink the value.
SIMD_ALWAYS_INLINE int32_t Fold8(int32_t v) { return (v & 0xFF) - (v >> 8); }
SIMD_ALWAYS_INLINE int32_t Fold16(int32_t v) { return (v & 0xFFFF) + (v >> 16); }

// The 8-point transform (root 4) of a, b, c, d and four zeros.
SIMD_ALWAYS_INLINE void Leaf(int32_t* z, int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t f1 = Fold8(4 * b + 64 * d);
    const int32_t f3 = Fold8(64 * b + 4 * d);
    z[0] = a + b + c + d;
    z[1] = a + 16 * c + f1;
    z[2] = a + 16 * b - c - 16 * d;
    z[3] = a - 16 * c + f3;
    z[4] = a - b + c - d;
    z[5] = a + 16 * c - f1;
    z[6] = a - 16 * b - c + 16 * d;
    z[7] = a - 16 * c - f3;
}

// One butterfly stage: u[0..half) and u[half..2half) are transforms of the even and odd
// inputs; the twiddle of position i is 41^(stride*i).
SIMD_ALWAYS_INLINE void Combine(int32_t* u, int half, int stride)
{
    int32_t* v = u + half;
    for (int i = 0; i < half; ++i) {
        const int32_t t = Fold16(v[i] * kTwiddle.v[stride * i]);
        v[i] = u[i] - t;
        u[i] += t;
    }
}

// The 64-point transform (root 46 = 41^4) of the 32 bytes x[0], x[S], ..., x[31S] and 32
// zeros, decimation in time from 8-point leaves; results in natural order.
template <int S>
SIMD_ALWAYS_INLINE void Ntt64(const unsigned char* x, int32_t* y)
{
    // Leaf r takes inputs r, r+8, r+16, r+24; the leaves lie in bit-reversed order.
    static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int blk = 0; blk < 8; ++blk) {
        const int r = kOrder[blk];
        Leaf(y + 8 * blk, x[S * r], x[S * (r + 8)], x[S * (r + 16)], x[S * (r + 24)]);
    }
    // 16-point stage, root 2: small enough to go without folding.
    for (int q = 0; q < 64; q += 16) {
        int32_t* u = y + q;
        int32_t* v = u + 8;
        for (int i = 0; i < 8; ++i) {
            const int32_t t = v[i] * (1 << i);
            v[i] = u[i] - t;
            u[i] += t;
        }
    }
    Combine(y, 16, 8);
    Combine(y + 32, 16, 8);
    Combine(y, 32, 4);
}

template <int Lanes>
struct Family;

template <>
struct Family<4> {
    static constexpr int kBlock = 64;
    static constexpr int kN = 128;
    static constexpr const Offsets<128>& kOffsets = kSmallOffsets;
    static constexpr int kPerm[3] = {1, 2, 3};
    static constexpr int kPermCount = 3;
    static void Transform(const unsigned char* block, int32_t* y) { SimdSmallTransform(block, y); }
};

template <>
struct Family<8> {
    static constexpr int kBlock = 128;
    static constexpr int kN = 256;
    static constexpr const Offsets<256>& kOffsets = kBigOffsets;
    static constexpr int kPerm[7] = {1, 6, 2, 3, 5, 7, 4};
    static constexpr int kPermCount = 7;
    static void Transform(const unsigned char* block, int32_t* y) { SimdBigTransform(block, y); }
};

constexpr int kGroup[4][8] = {{4, 6, 0, 2, 7, 5, 3, 1},
                              {15, 11, 12, 8, 9, 13, 10, 14},
                              {1, 2, 7, 4, 6, 5, 0, 3},
                              {6, 0, 1, 7, 3, 5, 4, 2}};
constexpr int kRot[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};

SIMD_ALWAYS_INLINE uint32_t Rotl(uint32_t v, unsigned s) { return (v << s) | (v >> (32 - s)); }
SIMD_ALWAYS_INLINE uint32_t If(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
SIMD_ALWAYS_INLINE uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | ((x | y) & z); }

SIMD_ALWAYS_INLINE uint32_t Pack(int32_t c, int32_t lo, int32_t hi)
{
    return uint32_t(uint16_t(c * lo)) | uint32_t(uint16_t(c * hi)) << 16;
}

// Step t of the compression. The registers rotate roles instead of moving: at step t the
// A registers are reg[-t mod 4], B reg[1-t mod 4], C reg[2-t mod 4] and D reg[3-t mod 4];
// the new A is written over the old D, the old A (rotated) becomes B.
template <int Lanes, int T>
SIMD_ALWAYS_INLINE void Step(uint32_t (&reg)[4][Lanes], const int32_t* y, const uint32_t* h)
{
    uint32_t* A = reg[(4 - T % 4) % 4];
    uint32_t* B = reg[(5 - T % 4) % 4];
    uint32_t* C = reg[(6 - T % 4) % 4];
    uint32_t* D = reg[(7 - T % 4) % 4];
    constexpr int round = T < 32 ? T / 8 : 3;
    constexpr int k = T < 32 ? T % 8 : T - 32;
    constexpr int r = kRot[round][k % 4];
    constexpr int s = kRot[round][(k + 1) % 4];
    constexpr bool use_if = T >= 32 || k < 4;
    constexpr int px = Family<Lanes>::kPerm[T % Family<Lanes>::kPermCount];
    constexpr int N = Family<Lanes>::kN;

    uint32_t w[Lanes];
    if constexpr (T < 32) {
        constexpr int g = kGroup[round][k];
        constexpr int c = round < 2 ? 185 : 233;
        for (int j = 0; j < Lanes; ++j) {
            const int a = 2 * Lanes * g + 2 * j + (round == 3 ? 1 : 0);
            const int b = round < 2 ? a + 1 : a + N / 2;
            w[j] = Pack(c, y[a], y[b]);
        }
    } else {
        for (int j = 0; j < Lanes; ++j) w[j] = h[(T - 32) * Lanes + j];
    }
    for (int j = 0; j < Lanes; ++j) D[j] += w[j] + (use_if ? If(A[j], B[j], C[j]) : Maj(A[j], B[j], C[j]));
    for (int j = 0; j < Lanes; ++j) A[j] = Rotl(A[j], r);
    for (int j = 0; j < Lanes; ++j) D[j] = Rotl(D[j], s) + A[j ^ px];
}

template <int Lanes, int... T>
SIMD_ALWAYS_INLINE void Steps(uint32_t (&reg)[4][Lanes], const int32_t* y, const uint32_t* h,
                              std::integer_sequence<int, T...>)
{
    (Step<Lanes, T>(reg, y, h), ...);
}

// Compresses the block in buf into state with the ordinary or the final expansion.
template <int Lanes>
void CompressPortable(uint32_t* state, const unsigned char* buf, bool final)
{
    using F = Family<Lanes>;
    int32_t y[F::kN];
    F::Transform(buf, y);
    const int32_t* offset = final ? F::kOffsets.final : F::kOffsets.ordinary;
    for (int i = 0; i < F::kN; ++i) {
        int32_t v = Fold8(Fold8(Fold16(y[i] + offset[i])));
        y[i] = v >= 129 ? v - 257 : v;
    }
    uint32_t h[4 * Lanes];
    std::memcpy(h, state, sizeof(h));
    uint32_t reg[4][Lanes];
    for (int q = 0; q < 4; ++q)
        for (int j = 0; j < Lanes; ++j) reg[q][j] = h[q * Lanes + j] ^ ReadLE32(buf + 4 * (q * Lanes + j));
    Steps<Lanes>(reg, y, h, std::make_integer_sequence<int, 36>());
    std::memcpy(state, reg, sizeof(reg));
}

#ifdef SIMD_HAVE_X86
#define SIMD_AVX2 __attribute__((target("avx2")))
#define SIMD_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

// Twiddles of the butterfly stages with stride s over `half` positions: 41^(s*i).
template <int Stride, int Half>
struct StageTwiddles {
    alignas(32) int32_t v[Half];
};
template <int Stride, int Half>
constexpr StageTwiddles<Stride, Half> MakeStageTwiddles()
{
    StageTwiddles<Stride, Half> t{};
    for (int i = 0; i < Half; ++i) t.v[i] = kTwiddle.v[Stride * i];
    return t;
}
constexpr StageTwiddles<8, 16> kTw8 = MakeStageTwiddles<8, 16>();
constexpr StageTwiddles<4, 32> kTw4 = MakeStageTwiddles<4, 32>();
constexpr StageTwiddles<2, 64> kTw2 = MakeStageTwiddles<2, 64>();
constexpr StageTwiddles<1, 128> kTw1 = MakeStageTwiddles<1, 128>();

SIMD_AVX2_INLINE __m256i Load8(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
SIMD_AVX2_INLINE void Store8(int32_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

SIMD_AVX2_INLINE __m256i Fold16x8(__m256i v)
{
    return _mm256_add_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)), _mm256_srai_epi32(v, 16));
}
SIMD_AVX2_INLINE __m256i Fold8x8(__m256i v)
{
    return _mm256_sub_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0xFF)), _mm256_srai_epi32(v, 8));
}

// Combine() eight positions at a time; the same values, in the same order of operations.
template <int Half>
SIMD_AVX2_INLINE void CombineAvx2(int32_t* u, const int32_t* tw)
{
    int32_t* v = u + Half;
    for (int i = 0; i < Half; i += 8) {
        const __m256i t = Fold16x8(_mm256_mullo_epi32(Load8(v + i), Load8(tw + i)));
        const __m256i a = Load8(u + i);
        Store8(v + i, _mm256_sub_epi32(a, t));
        Store8(u + i, _mm256_add_epi32(a, t));
    }
}

// Leaf() of eight leaves at once, lane l on leaf l (inputs 0..255, so every intermediate is
// exact and the order of the additions does not matter); the eight outputs are transposed
// so that row l, the outputs of leaf l, lands at y + 8l.
SIMD_AVX2_INLINE void LeavesAvx2(__m256i a, __m256i b, __m256i c, __m256i d, int32_t* y)
{
    const __m256i f1 = Fold8x8(_mm256_add_epi32(_mm256_slli_epi32(b, 2), _mm256_slli_epi32(d, 6)));
    const __m256i f3 = Fold8x8(_mm256_add_epi32(_mm256_slli_epi32(b, 6), _mm256_slli_epi32(d, 2)));
    const __m256i apc = _mm256_add_epi32(a, c), amc = _mm256_sub_epi32(a, c), bpd = _mm256_add_epi32(b, d);
    const __m256i c16 = _mm256_slli_epi32(c, 4);
    const __m256i ap16c = _mm256_add_epi32(a, c16), am16c = _mm256_sub_epi32(a, c16);
    const __m256i e = _mm256_slli_epi32(_mm256_sub_epi32(b, d), 4);
    __m256i z[8];
    z[0] = _mm256_add_epi32(apc, bpd);
    z[1] = _mm256_add_epi32(ap16c, f1);
    z[2] = _mm256_add_epi32(amc, e);
    z[3] = _mm256_add_epi32(am16c, f3);
    z[4] = _mm256_sub_epi32(apc, bpd);
    z[5] = _mm256_sub_epi32(ap16c, f1);
    z[6] = _mm256_sub_epi32(amc, e);
    z[7] = _mm256_sub_epi32(am16c, f3);
    __m256i t[8], u[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(z[i], z[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(z[i], z[i + 1]);
    }
#pragma GCC unroll 2
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l) {
        Store8(y + 8 * l, _mm256_permute2x128_si256(u[l], u[l + 4], 0x20));
        Store8(y + 8 * (l + 4), _mm256_permute2x128_si256(u[l], u[l + 4], 0x31));
    }
}

template <int O>
SIMD_AVX2_INLINE __m256i ByteOf(__m256i v)
{
    return _mm256_and_si256(_mm256_srli_epi32(v, 8 * O), _mm256_set1_epi32(0xFF));
}

// Ntt64<4> of buf + O. words[m] holds the block's bytes 32m..32m+31 as eight words, word r
// in lane l where r is leaf l's input index, so byte O of lane l in words[m] is the input
// x[4(r + 8m)] of leaf l. Then the butterfly stages eight at a time.
template <int O>
SIMD_AVX2_INLINE void Ntt64Avx2(const __m256i* words, int32_t* y)
{
    LeavesAvx2(ByteOf<O>(words[0]), ByteOf<O>(words[1]), ByteOf<O>(words[2]), ByteOf<O>(words[3]), y);
    const __m256i shifts = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int q = 0; q < 64; q += 16) {
        const __m256i t = _mm256_sllv_epi32(Load8(y + q + 8), shifts);  // v[i] * 2^i
        const __m256i a = Load8(y + q);
        Store8(y + q + 8, _mm256_sub_epi32(a, t));
        Store8(y + q, _mm256_add_epi32(a, t));
    }
    CombineAvx2<16>(y, kTw8.v);
    CombineAvx2<16>(y + 32, kTw8.v);
    CombineAvx2<32>(y, kTw4.v);
}

template <int S>
SIMD_AVX2_INLINE __m256i RotlX8(__m256i v)
{
    return _mm256_or_si256(_mm256_slli_epi32(v, S), _mm256_srli_epi32(v, 32 - S));
}

// Lane j of the result is lane j ^ P of v.
template <int P>
SIMD_AVX2_INLINE __m256i XorPermute(__m256i v)
{
    constexpr int kInLane[4] = {0xE4, 0xB1, 0x4E, 0x1B};
    if constexpr ((P & 3) != 0) v = _mm256_shuffle_epi32(v, kInLane[P & 3]);
    if constexpr ((P & 4) != 0) v = _mm256_permute4x64_epi64(v, 0x4E);
    return v;
}

// Step<8, T> on registers of eight lanes; y16 holds the expanded message as 16-bit values.
template <int T>
SIMD_AVX2_INLINE void StepAvx2(__m256i (&reg)[4], const int16_t* y16, const uint32_t* h)
{
    __m256i& A = reg[(4 - T % 4) % 4];
    const __m256i B = reg[(5 - T % 4) % 4];
    const __m256i C = reg[(6 - T % 4) % 4];
    __m256i& D = reg[(7 - T % 4) % 4];
    constexpr int round = T < 32 ? T / 8 : 3;
    constexpr int k = T < 32 ? T % 8 : T - 32;
    constexpr int r = kRot[round][k % 4];
    constexpr int s = kRot[round][(k + 1) % 4];
    constexpr bool use_if = T >= 32 || k < 4;
    constexpr int px = Family<8>::kPerm[T % Family<8>::kPermCount];

    __m256i w;
    if constexpr (T < 32) {
        constexpr int g = kGroup[round][k];
        const __m256i m1 = _mm256_mullo_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(y16 + 16 * g)),
                                              _mm256_set1_epi16(round < 2 ? 185 : 233));
        if constexpr (round < 2) {
            w = m1;  // the pairs y[a], y[a + 1] already sit in the two halves of each lane
        } else {
            const __m256i m2 = _mm256_mullo_epi16(
                _mm256_load_si256(reinterpret_cast<const __m256i*>(y16 + 128 + 16 * g)), _mm256_set1_epi16(233));
            if constexpr (round == 2) {
                w = _mm256_blend_epi16(m1, _mm256_slli_epi32(m2, 16), 0xAA);
            } else {
                w = _mm256_blend_epi16(_mm256_srli_epi32(m1, 16), m2, 0xAA);
            }
        }
    } else {
        w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + (T - 32) * 8));
    }
    const __m256i f = use_if ? _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(B, C), A), C)
                             : _mm256_or_si256(_mm256_and_si256(A, B), _mm256_and_si256(_mm256_or_si256(A, B), C));
    D = _mm256_add_epi32(D, _mm256_add_epi32(w, f));
    A = RotlX8<r>(A);
    D = _mm256_add_epi32(RotlX8<s>(D), XorPermute<px>(A));
}

template <int... T>
SIMD_AVX2_INLINE void StepsAvx2(__m256i (&reg)[4], const int16_t* y16, const uint32_t* h,
                                std::integer_sequence<int, T...>)
{
    (StepAvx2<T>(reg, y16, h), ...);
}

// CompressPortable<8> with the transform, the reduction and the steps on 256-bit registers.
SIMD_AVX2 void CompressBigAvx2(uint32_t* state, const unsigned char* buf, bool final)
{
    alignas(32) int32_t y[256];
    // The leaves in bit-reversed order, as Ntt64 takes them.
    const __m256i order = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
    __m256i words[4];
    for (int m = 0; m < 4; ++m) {
        words[m] = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + 32 * m)), order);
    }
    Ntt64Avx2<0>(words, y);
    Ntt64Avx2<2>(words, y + 64);
    CombineAvx2<64>(y, kTw2.v);
    Ntt64Avx2<1>(words, y + 128);
    Ntt64Avx2<3>(words, y + 192);
    CombineAvx2<64>(y + 128, kTw2.v);
    CombineAvx2<128>(y, kTw1.v);

    // Reduce to -128..128 as the portable form does and pack to 16 bits, in order.
    const int32_t* offset = final ? kBigOffsets.final : kBigOffsets.ordinary;
    alignas(32) int16_t y16[256];
    const __m256i k128 = _mm256_set1_epi32(128), k257 = _mm256_set1_epi32(257);
    for (int i = 0; i < 256; i += 16) {
        __m256i v[2];
        for (int half = 0; half < 2; ++half) {
            const int at = i + 8 * half;
            __m256i t = _mm256_add_epi32(Load8(y + at),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset + at)));
            t = Fold8x8(Fold8x8(Fold16x8(t)));
            v[half] = _mm256_sub_epi32(t, _mm256_and_si256(_mm256_cmpgt_epi32(t, k128), k257));
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[0], v[1]), 0xD8);
        _mm256_store_si256(reinterpret_cast<__m256i*>(y16 + i), packed);
    }

    // x86 is little-endian: the state and the block load as words directly.
    const __m256i* hp = reinterpret_cast<const __m256i*>(state);
    const __m256i* mp = reinterpret_cast<const __m256i*>(buf);
    __m256i reg[4];
    for (int q = 0; q < 4; ++q) reg[q] = _mm256_xor_si256(_mm256_loadu_si256(hp + q), _mm256_loadu_si256(mp + q));
    alignas(32) uint32_t h[32];
    std::memcpy(h, state, sizeof(h));
    StepsAvx2(reg, y16, h, std::make_integer_sequence<int, 36>());
    __m256i* out = reinterpret_cast<__m256i*>(state);
    for (int q = 0; q < 4; ++q) _mm256_storeu_si256(out + q, reg[q]);
}
#endif // SIMD_HAVE_X86

// The big compression in one implementation, chosen once on first use from what the
// processor offers; the small family has only the portable form.
using CompressFn = void (*)(uint32_t* state, const unsigned char* buf, bool final);

CompressFn FastestBigCompress()
{
#ifdef SIMD_HAVE_X86
    static const CompressFn fastest = GetCpuFeatures().avx2 ? CompressBigAvx2 : CompressPortable<8>;
    return fastest;
#else
    return CompressPortable<8>;
#endif
}

std::atomic<bool> g_portable_only{false};

template <int Lanes>
inline void Compress(uint32_t* state, const unsigned char* buf, bool final)
{
    if constexpr (Lanes == 8) {
        if (!g_portable_only.load(std::memory_order_relaxed)) return FastestBigCompress()(state, buf, final);
    }
    CompressPortable<Lanes>(state, buf, final);
}

template <int Lanes, typename Ctx>
void Absorb(Ctx* ctx, const void* data, size_t len)
{
    constexpr size_t kBlock = Family<Lanes>::kBlock;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    while (len > 0) {
        size_t take = kBlock - ctx->ptr;
        if (take > len) take = len;
        std::memcpy(ctx->buf + ctx->ptr, in, take);
        ctx->ptr += take;
        in += take;
        len -= take;
        if (ctx->ptr == kBlock) {
            Compress<Lanes>(ctx->state, ctx->buf, false);
            if (++ctx->blockCount[0] == 0) ++ctx->blockCount[1];
            ctx->ptr = 0;
        }
    }
}

template <int Lanes, typename Ctx>
void CloseFamily(Ctx* ctx, unsigned ub, unsigned nbits, void* dst, size_t w)
{
    constexpr size_t kBlock = Family<Lanes>::kBlock;
    const size_t ptr = ctx->ptr;
    if (ptr > 0 || nbits > 0) {
        std::memset(ctx->buf + ptr, 0, kBlock - ptr);
        ctx->buf[ptr] = static_cast<unsigned char>(ub & (0xFFu << (8 - nbits)));
        Compress<Lanes>(ctx->state, ctx->buf, false);
    }
    const uint64_t blocks = uint64_t(ctx->blockCount[1]) << 32 | ctx->blockCount[0];
    const uint64_t bits = blocks * (8 * kBlock) + 8 * ptr + nbits;
    std::memset(ctx->buf, 0, kBlock);
    WriteLE64(ctx->buf, bits);
    Compress<Lanes>(ctx->state, ctx->buf, true);
    unsigned char* out = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < w; ++i) WriteLE32(out + 4 * i, ctx->state[i]);
}

template <typename Ctx>
void Start(Ctx* ctx, const uint32_t* iv)
{
    std::memcpy(ctx->state, iv, sizeof(ctx->state));
    ctx->ptr = 0;
    ctx->blockCount[0] = 0;
    ctx->blockCount[1] = 0;
}

void SimdSmallAbsorb(SimdSmallContext* ctx, const void* data, size_t len) { Absorb<4>(ctx, data, len); }
void SimdBigAbsorb(SimdBigContext* ctx, const void* data, size_t len) { Absorb<8>(ctx, data, len); }
void SimdSmallClose(SimdSmallContext* ctx, unsigned ub, unsigned n, void* dst, size_t w) { CloseFamily<4>(ctx, ub, n, dst, w); }
void SimdBigClose(SimdBigContext* ctx, unsigned ub, unsigned n, void* dst, size_t w) { CloseFamily<8>(ctx, ub, n, dst, w); }

} // namespace

void SimdNtt64(const unsigned char* x, int32_t* y) { Ntt64<4>(x, y); }

void SimdSmallTransform(const unsigned char* block, int32_t* y)
{
    Ntt64<2>(block, y);     // even-indexed bytes
    Ntt64<2>(block + 1, y + 64); // odd-indexed bytes
    Combine(y, 64, 2);
}

void SimdBigTransform(const unsigned char* block, int32_t* y)
{
    SimdNtt64(block, y);
    SimdNtt64(block + 2, y + 64);
    Combine(y, 64, 2); // even-indexed bytes
    SimdNtt64(block + 1, y + 128);
    SimdNtt64(block + 3, y + 192);
    Combine(y + 128, 64, 2); // odd-indexed bytes
    Combine(y, 128, 1);
}

void Simd224Init(SimdSmallContext* ctx) { Start(ctx, kIv224); }
void Simd224Update(SimdSmallContext* ctx, const void* data, size_t len) { SimdSmallAbsorb(ctx, data, len); }
void Simd224Close(SimdSmallContext* ctx, void* dst) { Simd224AddBitsAndClose(ctx, 0, 0, dst); }
void Simd224AddBitsAndClose(SimdSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    SimdSmallClose(ctx, ub, n, dst, 7);
    Start(ctx, kIv224);
}

void Simd256Init(SimdSmallContext* ctx) { Start(ctx, kIv256); }
void Simd256Update(SimdSmallContext* ctx, const void* data, size_t len) { SimdSmallAbsorb(ctx, data, len); }
void Simd256Close(SimdSmallContext* ctx, void* dst) { Simd256AddBitsAndClose(ctx, 0, 0, dst); }
void Simd256AddBitsAndClose(SimdSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    SimdSmallClose(ctx, ub, n, dst, 8);
    Start(ctx, kIv256);
}

void Simd384Init(SimdBigContext* ctx) { Start(ctx, kIv384); }
void Simd384Update(SimdBigContext* ctx, const void* data, size_t len) { SimdBigAbsorb(ctx, data, len); }
void Simd384Close(SimdBigContext* ctx, void* dst) { Simd384AddBitsAndClose(ctx, 0, 0, dst); }
void Simd384AddBitsAndClose(SimdBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    SimdBigClose(ctx, ub, n, dst, 12);
    Start(ctx, kIv384);
}

void Simd512Init(SimdBigContext* ctx) { Start(ctx, kIv512); }
void Simd512Update(SimdBigContext* ctx, const void* data, size_t len) { SimdBigAbsorb(ctx, data, len); }
void Simd512Close(SimdBigContext* ctx, void* dst) { Simd512AddBitsAndClose(ctx, 0, 0, dst); }
void Simd512AddBitsAndClose(SimdBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    SimdBigClose(ctx, ub, n, dst, 16);
    Start(ctx, kIv512);
}

namespace simd_detail {

bool HasAccelerated() { return FastestBigCompress() != CompressPortable<8>; }

void SetPortableOnly(bool portable_only) { g_portable_only.store(portable_only, std::memory_order_relaxed); }

} // namespace simd_detail
