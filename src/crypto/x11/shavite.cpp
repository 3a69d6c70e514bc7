#include "crypto/x11/shavite.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"
#include "crypto/x11/aes_round.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Initial values of the tweaked SHAvite-3, one set per digest size, as published with the
// algorithm. Every word of a set enters every digest of its width, so the known answers pin them.
const uint32_t kIv224[8] = {
    0x6774F31C, 0x990AE210, 0xC87D4274, 0xC9546371, 0x62B2AEA8, 0x4B5801D8, 0x1B702860, 0x842F3017,
};
const uint32_t kIv256[8] = {
    0x49BB3E47, 0x2674860D, 0xA8B392AC, 0x021AC4E6, 0x409283CF, 0x620E5D86, 0x6D929DCB, 0x96CC2A8B,
};
const uint32_t kIv384[16] = {
    0x83DF1545, 0xF9AAEC13, 0xF4803CB0, 0x11FE1F47, 0xDA6CD269, 0x4F53FCD7, 0x950529A2, 0x97908147,
    0xB0A4D7AF, 0x2B9132BF, 0x226E607D, 0x3C0F8D7C, 0x487B3F0F, 0x04363E22, 0x0155C99C, 0xEC2E20D3,
};
const uint32_t kIv512[16] = {
    0x72FCCDD8, 0x79CA4727, 0x128A077B, 0x40D55AEC, 0xD1901A06, 0x430AE307, 0xB29F5CD1, 0xDF07FBFC,
    0x8E45D73D, 0x681AB538, 0xBDE86578, 0xDD577E47, 0xE275EADE, 0x502D9FCD, 0xB9357178, 0x022A4B9A,
};

// x := AESRound(x xor k) for a 128-bit x and four key words k.
inline void KeyedRound(uint32_t* x, const uint32_t* k)
{
    aes::Round(x[0] ^ k[0], x[1] ^ k[1], x[2] ^ k[2], x[3] ^ k[3], x[0], x[1], x[2], x[3]);
}

// ---- C256 ----------------------------------------------------------------------------------
//
// The 144 round-key words are made sixteen at a time, just before the rounds that need them,
// into a ring of 32 words: word i lives in rk[i % 32]. A round consumes 12 words, so at most
// two groups are ever live.

// Which counter word is folded into C256 key word P at the moment it is made: 0 none, 1 cnt0,
// 2 cnt1, 3 NOT cnt0, 4 NOT cnt1.
constexpr int SmallMixCode(int p)
{
    switch (p) {
    case 16: case 124: return 1;
    case 57: case 86: return 2;
    case 58: case 87: return 3;
    case 17: case 127: return 4;
    default: return 0;
    }
}

inline uint32_t SmallMixWord(int code, uint32_t c0, uint32_t c1)
{
    switch (code) {
    case 1: return c0;
    case 2: return c1;
    case 3: return ~c0;
    case 4: return ~c1;
    default: return 0;
    }
}

template <int P>
inline uint32_t SmallCounterMix(uint32_t c0, uint32_t c1)
{
    constexpr int code = SmallMixCode(P);
    if constexpr (code == 0) return 0;
    else return SmallMixWord(code, c0, c1);
}

// Words I..I+3 of a nonlinear group: AESRound of the previous group's word quadruple rotated
// by one word, then XOR with the four words just before.
template <int I>
inline void SmallNonlinearStep(uint32_t* rk, uint32_t c0, uint32_t c1)
{
    uint32_t t[4];
    aes::Round(rk[(I - 15) & 31], rk[(I - 14) & 31], rk[(I - 13) & 31], rk[(I - 16) & 31], t[0], t[1], t[2], t[3]);
    rk[(I + 0) & 31] = t[0] ^ rk[(I - 4) & 31] ^ SmallCounterMix<I + 0>(c0, c1);
    rk[(I + 1) & 31] = t[1] ^ rk[(I - 3) & 31] ^ SmallCounterMix<I + 1>(c0, c1);
    rk[(I + 2) & 31] = t[2] ^ rk[(I - 2) & 31] ^ SmallCounterMix<I + 2>(c0, c1);
    rk[(I + 3) & 31] = t[3] ^ rk[(I - 1) & 31] ^ SmallCounterMix<I + 3>(c0, c1);
}

// Group G (words 16G..16G+15): nonlinear for odd G, linear for even G.
template <int G>
inline void SmallExpand(uint32_t* rk, uint32_t c0, uint32_t c1)
{
    constexpr int g = 16 * G;
    if constexpr (G % 2 == 1) {
        SmallNonlinearStep<g>(rk, c0, c1);
        SmallNonlinearStep<g + 4>(rk, c0, c1);
        SmallNonlinearStep<g + 8>(rk, c0, c1);
        SmallNonlinearStep<g + 12>(rk, c0, c1);
    } else {
#pragma GCC unroll 16
        for (int i = g; i < g + 16; ++i) rk[i & 31] = rk[(i - 16) & 31] ^ rk[(i - 3) & 31];
    }
}

// Round R: one half of the state absorbs F3 of the other half keyed by words 12R..12R+11.
template <int R>
inline void SmallRound(uint32_t* p, const uint32_t* rk)
{
    uint32_t* dst = R % 2 == 0 ? p : p + 4;
    const uint32_t* src = R % 2 == 0 ? p + 4 : p;
    uint32_t x[4] = {src[0], src[1], src[2], src[3]};
    KeyedRound(x, rk + ((12 * R) & 31));
    KeyedRound(x, rk + ((12 * R + 4) & 31));
    KeyedRound(x, rk + ((12 * R + 8) & 31));
    for (int k = 0; k < 4; ++k) dst[k] ^= x[k];
}

// C256 in table form: h := the compression of one 64-byte block under the counter c.
void CompressSmallPortable(uint32_t* h, const uint32_t* c, const unsigned char* block)
{
    const uint32_t c0 = c[0], c1 = c[1];
    uint32_t rk[32];
    for (int i = 0; i < 16; ++i) rk[i] = ReadLE32(block + 4 * i);
    uint32_t p[8];
    std::memcpy(p, h, sizeof(p));

    // Each group is made once the rounds before it no longer need the group it overwrites.
    SmallRound<0>(p, rk);
    SmallExpand<1>(rk, c0, c1);
    SmallRound<1>(p, rk);
    SmallExpand<2>(rk, c0, c1);
    SmallRound<2>(p, rk);
    SmallRound<3>(p, rk);
    SmallExpand<3>(rk, c0, c1);
    SmallRound<4>(p, rk);
    SmallExpand<4>(rk, c0, c1);
    SmallRound<5>(p, rk);
    SmallExpand<5>(rk, c0, c1);
    SmallRound<6>(p, rk);
    SmallRound<7>(p, rk);
    SmallExpand<6>(rk, c0, c1);
    SmallRound<8>(p, rk);
    SmallExpand<7>(rk, c0, c1);
    SmallRound<9>(p, rk);
    SmallExpand<8>(rk, c0, c1);
    SmallRound<10>(p, rk);
    SmallRound<11>(p, rk);

    for (int i = 0; i < 8; ++i) h[i] ^= p[i];
}

// ---- C512 ----------------------------------------------------------------------------------
//
// Round r uses exactly the 32 key words 32r..32r+31, and each group of 32 depends only on the
// one before, so the expansion runs in place in 32 words between rounds.

// Words I..I+3 (I relative to the group start) of a nonlinear group, with the counter words
// mix[0..3] folded in when this step is the group's counter step.
inline void BigNonlinearStep(uint32_t* rk, int i, bool mixed, const uint32_t* mix)
{
    uint32_t t[4];
    aes::Round(rk[(i + 1) & 31], rk[(i + 2) & 31], rk[(i + 3) & 31], rk[i & 31], t[0], t[1], t[2], t[3]);
    for (int k = 0; k < 4; ++k) rk[i + k] = t[k] ^ rk[(i - 4 + k) & 31] ^ (mixed ? mix[k] : 0);
}

// A nonlinear group; mix_at is the offset (a multiple of 4) of its counter words, or -1.
inline void BigExpandNonlinear(uint32_t* rk, int mix_at, const uint32_t* mix)
{
#pragma GCC unroll 8
    for (int i = 0; i < 32; i += 4) BigNonlinearStep(rk, i, i == mix_at, mix);
}

inline void BigExpandLinear(uint32_t* rk)
{
#pragma GCC unroll 32
    for (int i = 0; i < 32; ++i) rk[i] ^= rk[(i - 7) & 31];
}

inline void F4(uint32_t* dst, const uint32_t* src, const uint32_t* k)
{
    uint32_t x[4] = {src[0], src[1], src[2], src[3]};
    KeyedRound(x, k);
    KeyedRound(x, k + 4);
    KeyedRound(x, k + 8);
    KeyedRound(x, k + 12);
    for (int j = 0; j < 4; ++j) dst[j] ^= x[j];
}

// A round with the roles (A, B, C, D) = (P[a], P[a+1], P[a+2], P[a+3]), indices mod 4, where
// a = -R mod 4: the order rotates by one place each round.
template <int R>
inline void BigRound(uint32_t* p, const uint32_t* rk)
{
    constexpr int a = (4 - R % 4) % 4;
    F4(p + 4 * a, p + 4 * ((a + 1) % 4), rk);
    F4(p + 4 * ((a + 2) % 4), p + 4 * ((a + 3) % 4), rk + 16);
}

// The counter words of C512's key: those of the first nonlinear group of each pass (key words
// 32..35, 164..167, 316..319, at these offsets in their groups) and of the last (440..443).
constexpr int kBigMixAt[4] = {0, 4, 28, 24};

inline void BigCounterMix(const uint32_t* c, uint32_t (*mix)[4])
{
    const uint32_t words[4][4] = {
        {c[0], c[1], c[2], ~c[3]},
        {c[3], c[2], c[1], ~c[0]},
        {c[2], c[3], c[0], ~c[1]},
        {c[1], c[0], c[3], ~c[2]},
    };
    std::memcpy(mix, words, sizeof(words));
}

// C512 in table form: h := the compression of one 128-byte block under the counter c.
void CompressBigPortable(uint32_t* h, const uint32_t* c, const unsigned char* block)
{
    uint32_t rk[32];
    for (int i = 0; i < 32; ++i) rk[i] = ReadLE32(block + 4 * i);
    uint32_t p[16];
    std::memcpy(p, h, sizeof(p));
    uint32_t mix[4][4];
    BigCounterMix(c, mix);

    BigRound<0>(p, rk);
    // Rounds 1..12: three passes of four rounds, nonlinear and linear groups in turn. The role
    // order has period four, so each pass starts from the same order.
    for (int pass = 0; pass < 3; ++pass) {
        BigExpandNonlinear(rk, kBigMixAt[pass], mix[pass]);
        BigRound<1>(p, rk);
        BigExpandLinear(rk);
        BigRound<2>(p, rk);
        BigExpandNonlinear(rk, -1, mix[pass]);
        BigRound<3>(p, rk);
        BigExpandLinear(rk);
        BigRound<4>(p, rk);
    }
    BigExpandNonlinear(rk, kBigMixAt[3], mix[3]);
    BigRound<13>(p, rk);

    // After 14 rounds the order is (P2, P3, P0, P1).
    for (int i = 0; i < 4; ++i) {
        h[i] ^= p[8 + i];
        h[4 + i] ^= p[12 + i];
        h[8 + i] ^= p[i];
        h[12 + i] ^= p[4 + i];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same compressions with AES-NI: one instruction per AES round, four key words a vector.
// The key words live in a ring of eight vectors: words 4q..4q+3 in k[q % 8].
#define ZORVANE_AESNI __attribute__((target("aes,ssse3")))

ZORVANE_AESNI void CompressSmallAesni(uint32_t* h, const uint32_t* c, const unsigned char* block)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i k[8];
    for (int q = 0; q < 4; ++q) k[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q));
    __m128i half[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4))};
    int made = 16;  // key words made so far
    for (int r = 0; r < 12; ++r) {
        // Make the groups this round reaches into; the quads they overwrite are spent.
        for (; made < 12 * r + 12; made += 16) {
            const bool nonlinear = (made / 16) % 2 == 1;
            for (int q = made / 4; q < made / 4 + 4; ++q) {
                const __m128i prev = k[(q + 7) % 8], old = k[(q + 4) % 8];
                __m128i t;
                if (nonlinear) {
                    t = _mm_xor_si128(_mm_aesenc_si128(_mm_shuffle_epi32(old, _MM_SHUFFLE(0, 3, 2, 1)), zero), prev);
                    const int w = 4 * q;
                    t = _mm_xor_si128(t, _mm_set_epi32(static_cast<int>(SmallMixWord(SmallMixCode(w + 3), c[0], c[1])),
                                                       static_cast<int>(SmallMixWord(SmallMixCode(w + 2), c[0], c[1])),
                                                       static_cast<int>(SmallMixWord(SmallMixCode(w + 1), c[0], c[1])),
                                                       static_cast<int>(SmallMixWord(SmallMixCode(w), c[0], c[1]))));
                } else {
                    // rk[i] = rk[i-16] ^ rk[i-3]: the last word of the quad needs its first.
                    t = _mm_xor_si128(old, _mm_srli_si128(prev, 4));
                    t = _mm_xor_si128(t, _mm_slli_si128(t, 12));
                }
                k[q % 8] = t;
            }
        }
        const int q = 3 * r;
        __m128i x = _mm_xor_si128(half[(r + 1) % 2], k[q % 8]);
        x = _mm_aesenc_si128(x, k[(q + 1) % 8]);
        x = _mm_aesenc_si128(x, k[(q + 2) % 8]);
        x = _mm_aesenc_si128(x, zero);
        half[r % 2] = _mm_xor_si128(half[r % 2], x);
    }
    for (int i = 0; i < 2; ++i) {
        __m128i* hv = reinterpret_cast<__m128i*>(h + 4 * i);
        _mm_storeu_si128(hv, _mm_xor_si128(_mm_loadu_si128(hv), half[i]));
    }
}

// x := F4(x) keyed by the four key vectors k[0..3].
ZORVANE_AESNI inline __m128i BigF4Aesni(__m128i x, const __m128i* k)
{
    x = _mm_xor_si128(x, k[0]);
    x = _mm_aesenc_si128(x, k[1]);
    x = _mm_aesenc_si128(x, k[2]);
    x = _mm_aesenc_si128(x, k[3]);
    return _mm_aesenc_si128(x, _mm_setzero_si128());
}

ZORVANE_AESNI inline void BigRoundAesni(__m128i* p, const __m128i* k, int r)
{
    const int a = (4 - r % 4) % 4;
    p[a] = _mm_xor_si128(p[a], BigF4Aesni(p[(a + 1) % 4], k));
    p[(a + 2) % 4] = _mm_xor_si128(p[(a + 2) % 4], BigF4Aesni(p[(a + 3) % 4], k + 4));
}

ZORVANE_AESNI inline void BigNonlinearAesni(__m128i* k, int mix_at, const uint32_t* mix)
{
    for (int q = 0; q < 8; ++q) {
        const __m128i t = _mm_aesenc_si128(_mm_shuffle_epi32(k[q], _MM_SHUFFLE(0, 3, 2, 1)), _mm_setzero_si128());
        k[q] = _mm_xor_si128(t, k[(q + 7) % 8]);
        if (4 * q == mix_at) k[q] = _mm_xor_si128(k[q], _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix)));
    }
}

ZORVANE_AESNI inline void BigLinearAesni(__m128i* k)
{
    // rk[i] ^= rk[i-7]: the words 4q-7..4q-4 straddle the two quads before.
    for (int q = 0; q < 8; ++q) k[q] = _mm_xor_si128(k[q], _mm_alignr_epi8(k[(q + 7) % 8], k[(q + 6) % 8], 4));
}

ZORVANE_AESNI void CompressBigAesni(uint32_t* h, const uint32_t* c, const unsigned char* block)
{
    __m128i k[8];
    for (int q = 0; q < 8; ++q) k[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q));
    __m128i p[4];
    for (int i = 0; i < 4; ++i) p[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4 * i));
    uint32_t mix_words[4][4];
    BigCounterMix(c, mix_words);

    BigRoundAesni(p, k, 0);
    for (int pass = 0; pass < 3; ++pass) {
        BigNonlinearAesni(k, kBigMixAt[pass], mix_words[pass]);
        BigRoundAesni(p, k, 1);
        BigLinearAesni(k);
        BigRoundAesni(p, k, 2);
        BigNonlinearAesni(k, -1, nullptr);
        BigRoundAesni(p, k, 3);
        BigLinearAesni(k);
        BigRoundAesni(p, k, 4);
    }
    BigNonlinearAesni(k, kBigMixAt[3], mix_words[3]);
    BigRoundAesni(p, k, 13);

    for (int i = 0; i < 4; ++i) {
        __m128i* hv = reinterpret_cast<__m128i*>(h + 4 * i);
        _mm_storeu_si128(hv, _mm_xor_si128(_mm_loadu_si128(hv), p[(i + 2) % 4]));
    }
}
#undef ZORVANE_AESNI
#endif

using CompressFn = void (*)(uint32_t*, const uint32_t*, const unsigned char*);

// Pick each compression once, on first use, from what the processor offers.
CompressFn SelectSmallCompress()
{
#if defined(__x86_64__) || defined(__i386__)
    if (GetCpuFeatures().aes && GetCpuFeatures().ssse3) return CompressSmallAesni;
#endif
    return CompressSmallPortable;
}

CompressFn SelectBigCompress()
{
#if defined(__x86_64__) || defined(__i386__)
    if (GetCpuFeatures().aes && GetCpuFeatures().ssse3) return CompressBigAesni;
#endif
    return CompressBigPortable;
}

// Shared by both families: Init, Absorb and Close over the block size, the trailer position
// and the compression of the family.
template <typename Ctx>
struct ShaviteTraits;
template <>
struct ShaviteTraits<ShaviteSmallContext> {
    static constexpr size_t kBlock = 64, kTrailer = 54;
    static void Compress(ShaviteSmallContext* ctx)
    {
        static const CompressFn compress = SelectSmallCompress();
        compress(ctx->h, ctx->count, ctx->buf);
    }
};
template <>
struct ShaviteTraits<ShaviteBigContext> {
    static constexpr size_t kBlock = 128, kTrailer = 110;
    static void Compress(ShaviteBigContext* ctx)
    {
        static const CompressFn compress = SelectBigCompress();
        compress(ctx->h, ctx->count, ctx->buf);
    }
};

template <typename Ctx>
void ShaviteInit(Ctx* ctx, const uint32_t* iv)
{
    std::memcpy(ctx->h, iv, sizeof(ctx->h));
    std::memset(ctx->count, 0, sizeof(ctx->count));
    ctx->ptr = 0;
}

template <typename Ctx>
void ShaviteAbsorb(Ctx* ctx, const void* data, size_t len)
{
    using T = ShaviteTraits<Ctx>;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t ptr = ctx->ptr;
    while (len > 0) {
        const size_t take = len < T::kBlock - ptr ? len : T::kBlock - ptr;
        std::memcpy(ctx->buf + ptr, in, take);
        ptr += take;
        in += take;
        len -= take;
        if (ptr == T::kBlock) {
            // The counter includes the block being compressed.
            constexpr size_t kWords = sizeof(ctx->count) / sizeof(ctx->count[0]);
            if ((ctx->count[0] += 8 * T::kBlock) == 0) {
                for (size_t k = 1; k < kWords && ++ctx->count[k] == 0; ++k) {
                }
            }
            T::Compress(ctx);
            ptr = 0;
        }
    }
    ctx->ptr = ptr;
}

template <typename Ctx>
void ShaviteClose(Ctx* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    using T = ShaviteTraits<Ctx>;
    constexpr size_t kB = T::kBlock, kLp = T::kTrailer;
    unsigned char* buf = ctx->buf;
    const size_t ptr = ctx->ptr;

    // The counter is a multiple of 8·B here, so adding the bits of the last block cannot carry.
    ctx->count[0] += static_cast<uint32_t>(8 * ptr + n);
    uint32_t nbits[sizeof(ctx->count) / sizeof(ctx->count[0])];
    std::memcpy(nbits, ctx->count, sizeof(nbits));

    if (ptr == 0 && n == 0) {
        // No message bit in the last block: it is compressed with a zero counter.
        buf[0] = 0x80;
        std::memset(buf + 1, 0, kLp - 1);
        std::memset(ctx->count, 0, sizeof(ctx->count));
    } else {
        const unsigned z = 0x80u >> n;
        buf[ptr] = static_cast<unsigned char>((ub & (0x100u - z)) | z);
        if (ptr < kLp) {
            std::memset(buf + ptr + 1, 0, kLp - ptr - 1);
        } else {
            // No room for the trailer: close this block, then one more of padding only.
            std::memset(buf + ptr + 1, 0, kB - ptr - 1);
            T::Compress(ctx);
            std::memset(buf, 0, kLp);
            std::memset(ctx->count, 0, sizeof(ctx->count));
        }
    }
    for (size_t k = 0; k < sizeof(nbits) / sizeof(nbits[0]); ++k) WriteLE32(buf + kLp + 4 * k, nbits[k]);
    WriteLE16(buf + kB - 2, static_cast<uint16_t>(32 * out_words));
    T::Compress(ctx);

    unsigned char* out = static_cast<unsigned char*>(dst);
    for (size_t k = 0; k < out_words; ++k) WriteLE32(out + 4 * k, ctx->h[k]);
}

void ShaviteSmallAbsorb(ShaviteSmallContext* ctx, const void* data, size_t len) { ShaviteAbsorb(ctx, data, len); }
void ShaviteBigAbsorb(ShaviteBigContext* ctx, const void* data, size_t len) { ShaviteAbsorb(ctx, data, len); }

void ShaviteSmallClose(ShaviteSmallContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    ShaviteClose(ctx, ub, n, dst, out_words);
}

void ShaviteBigClose(ShaviteBigContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    ShaviteClose(ctx, ub, n, dst, out_words);
}

} // namespace

void Shavite224Init(ShaviteSmallContext* ctx) { ShaviteInit(ctx, kIv224); }
void Shavite224Update(ShaviteSmallContext* ctx, const void* data, size_t len) { ShaviteSmallAbsorb(ctx, data, len); }
void Shavite224Close(ShaviteSmallContext* ctx, void* dst) { Shavite224AddBitsAndClose(ctx, 0, 0, dst); }
void Shavite224AddBitsAndClose(ShaviteSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    ShaviteSmallClose(ctx, ub, n, dst, 7);
    Shavite224Init(ctx);
}

void Shavite256Init(ShaviteSmallContext* ctx) { ShaviteInit(ctx, kIv256); }
void Shavite256Update(ShaviteSmallContext* ctx, const void* data, size_t len) { ShaviteSmallAbsorb(ctx, data, len); }
void Shavite256Close(ShaviteSmallContext* ctx, void* dst) { Shavite256AddBitsAndClose(ctx, 0, 0, dst); }
void Shavite256AddBitsAndClose(ShaviteSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    ShaviteSmallClose(ctx, ub, n, dst, 8);
    Shavite256Init(ctx);
}

void Shavite384Init(ShaviteBigContext* ctx) { ShaviteInit(ctx, kIv384); }
void Shavite384Update(ShaviteBigContext* ctx, const void* data, size_t len) { ShaviteBigAbsorb(ctx, data, len); }
void Shavite384Close(ShaviteBigContext* ctx, void* dst) { Shavite384AddBitsAndClose(ctx, 0, 0, dst); }
void Shavite384AddBitsAndClose(ShaviteBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    ShaviteBigClose(ctx, ub, n, dst, 12);
    Shavite384Init(ctx);
}

void Shavite512Init(ShaviteBigContext* ctx) { ShaviteInit(ctx, kIv512); }
void Shavite512Update(ShaviteBigContext* ctx, const void* data, size_t len) { ShaviteBigAbsorb(ctx, data, len); }
void Shavite512Close(ShaviteBigContext* ctx, void* dst) { Shavite512AddBitsAndClose(ctx, 0, 0, dst); }
void Shavite512AddBitsAndClose(ShaviteBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    ShaviteBigClose(ctx, ub, n, dst, 16);
    Shavite512Init(ctx);
}

namespace shavite_detail {

void CompressSmallPortable(uint32_t h[8], const uint32_t count[2], const unsigned char* block)
{
    ::CompressSmallPortable(h, count, block);
}

void CompressBigPortable(uint32_t h[16], const uint32_t count[4], const unsigned char* block)
{
    ::CompressBigPortable(h, count, block);
}

bool CompressSmallAccelerated(uint32_t h[8], const uint32_t count[2], const unsigned char* block)
{
    const CompressFn fn = SelectSmallCompress();
    if (fn == ::CompressSmallPortable) return false;
    fn(h, count, block);
    return true;
}

bool CompressBigAccelerated(uint32_t h[16], const uint32_t count[4], const unsigned char* block)
{
    const CompressFn fn = SelectBigCompress();
    if (fn == ::CompressBigPortable) return false;
    fn(h, count, block);
    return true;
}

} // namespace shavite_detail
