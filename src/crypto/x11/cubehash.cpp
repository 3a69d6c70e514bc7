#include "crypto/x11/cubehash.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CUBEHASH_HAVE_X86 1
#endif

namespace {

// The initial states: x0 = h/8, x1 = 32, x2 = 16, the rest 0, after 160 rounds. They are
// stored precomputed; the unit tests re-derive them from that rule.
const uint32_t kIv224[32] = {
    0xb0fc8217, 0x1bee1a90, 0x829e1a22, 0x6362c342, 0x24d91c30, 0x03a7aa24, 0xa63721c8, 0x85b0e2ef,
    0xf35d13f3, 0x41da807d, 0x21a70ca6, 0x1f4e9774, 0xb3e1c932, 0xeb0a79a8, 0xcddaaa66, 0xe2f6ecaa,
    0x0a713362, 0xaa3080e0, 0xd8f23a32, 0xcef15e28, 0xdb086314, 0x7f709df7, 0xacd228a4, 0x704d6ece,
    0xaa3ec95f, 0xe387c214, 0x3a6445ff, 0x9cab81c3, 0xc73d4b98, 0xd277aebe, 0xfd20151c, 0x00cb573e,
};
const uint32_t kIv256[32] = {
    0xea2bd4b4, 0xccd6f29f, 0x63117e71, 0x35481eae, 0x22512d5b, 0xe5d94e63, 0x7e624131, 0xf4cc12be,
    0xc2d0b696, 0x42af2070, 0xd0720c35, 0x3361da8c, 0x28cceca4, 0x8ef8ad83, 0x4680ac00, 0x40e5fbab,
    0xd89041c3, 0x6107fbd5, 0x6c859d41, 0xf0b26679, 0x09392549, 0x5fa25603, 0x65c892fd, 0x93cb6285,
    0x2af2b5ae, 0x9e4b4e60, 0x774abfdd, 0x85254725, 0x15815aeb, 0x4ab6aad6, 0x9cdaf8af, 0xd6032c0a,
};
const uint32_t kIv384[32] = {
    0xe623087e, 0x04c00c87, 0x5ef46453, 0x69524b13, 0x1a05c7a9, 0x3528df88, 0x6bdd01b5, 0x5057b792,
    0x6aa7a922, 0x649c7eee, 0xf426309f, 0xcb629052, 0xfc8e20ed, 0xb3482bab, 0xf89e5e7e, 0xd83d4de4,
    0x44bfc10d, 0x5fc1e63d, 0x2104e6cb, 0x17958f7f, 0xdbeaef70, 0xb4b97e1e, 0x32c195f6, 0x6184a8e4,
    0x796c2543, 0x23de176d, 0xd33bbaec, 0x0c12e5d2, 0x4eb95a7b, 0x2d18ba01, 0x04ee475f, 0x1fc5f22e,
};
const uint32_t kIv512[32] = {
    0x2aea2a61, 0x50f494d4, 0x2d538b8b, 0x4167d83e, 0x3fee2313, 0xc701cf8c, 0xcc39968e, 0x50ac5695,
    0x4d42c787, 0xa647a8b3, 0x97cf0bef, 0x825b4537, 0xeef864d2, 0xf22090c4, 0xd0e5cd33, 0xa23911ae,
    0xfcd398d9, 0x148fe485, 0x1b017bef, 0xb6444532, 0x6a536159, 0x2ff5781c, 0x91fa7934, 0x0dbadea9,
    0xd65c8a2b, 0xa5a70e75, 0xb1c62456, 0xbc796576, 0x1921c8f7, 0xe7989af1, 0x7795d246, 0xd43e3b44,
};

inline uint32_t Rotl(uint32_t v, unsigned s) { return (v << s) | (v >> (32 - s)); }

// One round with the word swaps folded into the indexing: logical word i of the upper half
// sits in x[i ^ A] and logical word i of the lower half in x[16 + (i ^ B)]. A round moves
// the upper words by i ^ 12 and the lower ones by i ^ 3, so a pair of rounds Round<0, 0>,
// Round<12, 3> brings every word back to its own slot and no data is ever moved.
template <unsigned A, unsigned B>
inline __attribute__((always_inline)) void Round(uint32_t* x)
{
    uint32_t* lo = x + 16;
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) lo[i ^ B] += x[i ^ A];
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) x[i] = Rotl(x[i], 7);
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) x[i ^ 8 ^ A] ^= lo[i ^ B];
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) lo[i ^ 2 ^ B] += x[i ^ 8 ^ A];
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) x[i] = Rotl(x[i], 11);
#pragma GCC unroll 16
    for (unsigned i = 0; i < 16; ++i) x[i ^ 12 ^ A] ^= lo[i ^ 2 ^ B];
}

// The sixteen rounds of one block.
inline void SixteenRounds(uint32_t* x)
{
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        Round<0, 0>(x);
        Round<12, 3>(x);
    }
}

// Both work on a local copy of the state, which the compiler can keep in registers.
void AbsorbBlocksPortable(uint32_t* state, const unsigned char* blocks, size_t count)
{
    uint32_t x[32];
    std::memcpy(x, state, sizeof(x));
    for (; count > 0; --count, blocks += 32) {
        for (int i = 0; i < 8; ++i) x[i] ^= ReadLE32(blocks + 4 * i);
        SixteenRounds(x);
    }
    std::memcpy(state, x, sizeof(x));
}

void FinishPortable(uint32_t* state)
{
    uint32_t x[32];
    std::memcpy(x, state, sizeof(x));
    x[31] ^= 1;
    for (int pass = 0; pass < 10; ++pass) SixteenRounds(x);
    std::memcpy(state, x, sizeof(x));
}

#ifdef CUBEHASH_HAVE_X86
#define CUBEHASH_AVX2 __attribute__((target("avx2")))
#define CUBEHASH_AVX2_INLINE inline __attribute__((target("avx2"), always_inline))

// The state in four registers: y0 = x0..x7, y1 = x8..x15, z0 = x16..x23, z1 = x24..x31.
struct Avx2State {
    __m256i y0, y1, z0, z1;
};

template <int S>
CUBEHASH_AVX2_INLINE __m256i Rotl8(__m256i v)
{
    return _mm256_or_si256(_mm256_slli_epi32(v, S), _mm256_srli_epi32(v, 32 - S));
}

// Two rounds. The swap of x[i] and x[i + 8] in the first round and its repetition in the
// second only trade the roles of y0 and y1, so the pair is written with the names crossed.
CUBEHASH_AVX2_INLINE void TwoRoundsAvx2(Avx2State& s)
{
    __m256i y0 = s.y0, y1 = s.y1, z0 = s.z0, z1 = s.z1;
    // First round; after its first swap y0 holds x8..x15 and y1 x0..x7.
    z0 = _mm256_add_epi32(z0, y0);
    z1 = _mm256_add_epi32(z1, y1);
    y0 = Rotl8<7>(y0);
    y1 = Rotl8<7>(y1);
    y1 = _mm256_xor_si256(y1, z0);
    y0 = _mm256_xor_si256(y0, z1);
    z0 = _mm256_shuffle_epi32(z0, 0x4e);
    z1 = _mm256_shuffle_epi32(z1, 0x4e);
    z0 = _mm256_add_epi32(z0, y1);
    z1 = _mm256_add_epi32(z1, y0);
    y1 = Rotl8<11>(y1);
    y0 = Rotl8<11>(y0);
    y1 = _mm256_permute4x64_epi64(y1, 0x4e);
    y0 = _mm256_permute4x64_epi64(y0, 0x4e);
    y1 = _mm256_xor_si256(y1, z0);
    y0 = _mm256_xor_si256(y0, z1);
    z0 = _mm256_shuffle_epi32(z0, 0xb1);
    z1 = _mm256_shuffle_epi32(z1, 0xb1);
    // Second round, with y1 as the low words; its first swap brings the names back.
    z0 = _mm256_add_epi32(z0, y1);
    z1 = _mm256_add_epi32(z1, y0);
    y1 = Rotl8<7>(y1);
    y0 = Rotl8<7>(y0);
    y0 = _mm256_xor_si256(y0, z0);
    y1 = _mm256_xor_si256(y1, z1);
    z0 = _mm256_shuffle_epi32(z0, 0x4e);
    z1 = _mm256_shuffle_epi32(z1, 0x4e);
    z0 = _mm256_add_epi32(z0, y0);
    z1 = _mm256_add_epi32(z1, y1);
    y0 = Rotl8<11>(y0);
    y1 = Rotl8<11>(y1);
    y0 = _mm256_permute4x64_epi64(y0, 0x4e);
    y1 = _mm256_permute4x64_epi64(y1, 0x4e);
    y0 = _mm256_xor_si256(y0, z0);
    y1 = _mm256_xor_si256(y1, z1);
    z0 = _mm256_shuffle_epi32(z0, 0xb1);
    z1 = _mm256_shuffle_epi32(z1, 0xb1);
    s.y0 = y0;
    s.y1 = y1;
    s.z0 = z0;
    s.z1 = z1;
}

CUBEHASH_AVX2_INLINE void SixteenRoundsAvx2(Avx2State& s)
{
    for (int r = 0; r < 8; ++r) TwoRoundsAvx2(s);
}

CUBEHASH_AVX2_INLINE Avx2State LoadAvx2(const uint32_t* x)
{
    const __m256i* p = reinterpret_cast<const __m256i*>(x);
    return {_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1), _mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)};
}

CUBEHASH_AVX2_INLINE void StoreAvx2(uint32_t* x, const Avx2State& s)
{
    __m256i* p = reinterpret_cast<__m256i*>(x);
    _mm256_storeu_si256(p, s.y0);
    _mm256_storeu_si256(p + 1, s.y1);
    _mm256_storeu_si256(p + 2, s.z0);
    _mm256_storeu_si256(p + 3, s.z1);
}

// x86 is little-endian: the block's eight words load as they stand.
CUBEHASH_AVX2 void AbsorbBlocksAvx2(uint32_t* x, const unsigned char* blocks, size_t count)
{
    Avx2State s = LoadAvx2(x);
    for (; count > 0; --count, blocks += 32) {
        s.y0 = _mm256_xor_si256(s.y0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks)));
        SixteenRoundsAvx2(s);
    }
    StoreAvx2(x, s);
}

CUBEHASH_AVX2 void FinishAvx2(uint32_t* x)
{
    Avx2State s = LoadAvx2(x);
    s.z1 = _mm256_xor_si256(s.z1, _mm256_set_epi32(1, 0, 0, 0, 0, 0, 0, 0));
    for (int pass = 0; pass < 10; ++pass) SixteenRoundsAvx2(s);
    StoreAvx2(x, s);
}
#endif // CUBEHASH_HAVE_X86

// The rounds in one implementation: absorbing whole 32-byte blocks, and the finalisation
// (x31 ^= 1, then 160 rounds).
struct Core {
    void (*absorb_blocks)(uint32_t* x, const unsigned char* blocks, size_t count);
    void (*finish)(uint32_t* x);
};
constexpr Core kPortableCore = {AbsorbBlocksPortable, FinishPortable};

// Chosen once, on first use, from what the processor offers.
const Core& FastestCore()
{
#ifdef CUBEHASH_HAVE_X86
    static constexpr Core kAvx2Core = {AbsorbBlocksAvx2, FinishAvx2};
    static const Core& fastest = GetCpuFeatures().avx2 ? kAvx2Core : kPortableCore;
    return fastest;
#else
    return kPortableCore;
#endif
}

std::atomic<bool> g_portable_only{false};

inline const Core& ActiveCore()
{
    return g_portable_only.load(std::memory_order_relaxed) ? kPortableCore : FastestCore();
}

void CubeHashAbsorb(CubeHashContext* ctx, const void* data, size_t len)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t ptr = ctx->ptr;
    if (len < sizeof(ctx->buf) - ptr) {
        if (len != 0) std::memcpy(ctx->buf + ptr, in, len);
        ctx->ptr = ptr + len;
        return;
    }
    const Core& core = ActiveCore();
    if (ptr != 0) {
        const size_t take = sizeof(ctx->buf) - ptr;
        std::memcpy(ctx->buf + ptr, in, take);
        core.absorb_blocks(ctx->x, ctx->buf, 1);
        in += take;
        len -= take;
    }
    // Whole blocks straight from the input, the rest into buf.
    const size_t whole = len / sizeof(ctx->buf);
    if (whole != 0) core.absorb_blocks(ctx->x, in, whole);
    in += whole * sizeof(ctx->buf);
    len -= whole * sizeof(ctx->buf);
    if (len != 0) std::memcpy(ctx->buf, in, len);
    ctx->ptr = len;
}

void CubeHashFinal(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    const unsigned z = 0x80u >> n;
    const size_t ptr = ctx->ptr;
    ctx->buf[ptr] = static_cast<unsigned char>((ub & (0u - z)) | z);
    std::memset(ctx->buf + ptr + 1, 0, sizeof(ctx->buf) - ptr - 1);
    const Core& core = ActiveCore();
    core.absorb_blocks(ctx->x, ctx->buf, 1);
    core.finish(ctx->x);
    unsigned char* out = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < out_words; ++i) WriteLE32(out + 4 * i, ctx->x[i]);
}

void Start(CubeHashContext* ctx, const uint32_t* iv)
{
    std::memcpy(ctx->x, iv, sizeof(ctx->x));
    ctx->ptr = 0;
}

} // namespace

void CubeHash224Init(CubeHashContext* ctx) { Start(ctx, kIv224); }
void CubeHash224Update(CubeHashContext* ctx, const void* data, size_t len) { CubeHashAbsorb(ctx, data, len); }
void CubeHash224Close(CubeHashContext* ctx, void* dst) { CubeHash224AddBitsAndClose(ctx, 0, 0, dst); }
void CubeHash224AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst)
{
    CubeHashFinal(ctx, ub, n, dst, 7);
    Start(ctx, kIv224);
}

void CubeHash256Init(CubeHashContext* ctx) { Start(ctx, kIv256); }
void CubeHash256Update(CubeHashContext* ctx, const void* data, size_t len) { CubeHashAbsorb(ctx, data, len); }
void CubeHash256Close(CubeHashContext* ctx, void* dst) { CubeHash256AddBitsAndClose(ctx, 0, 0, dst); }
void CubeHash256AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst)
{
    CubeHashFinal(ctx, ub, n, dst, 8);
    Start(ctx, kIv256);
}

void CubeHash384Init(CubeHashContext* ctx) { Start(ctx, kIv384); }
void CubeHash384Update(CubeHashContext* ctx, const void* data, size_t len) { CubeHashAbsorb(ctx, data, len); }
void CubeHash384Close(CubeHashContext* ctx, void* dst) { CubeHash384AddBitsAndClose(ctx, 0, 0, dst); }
void CubeHash384AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst)
{
    CubeHashFinal(ctx, ub, n, dst, 12);
    Start(ctx, kIv384);
}

void CubeHash512Init(CubeHashContext* ctx) { Start(ctx, kIv512); }
void CubeHash512Update(CubeHashContext* ctx, const void* data, size_t len) { CubeHashAbsorb(ctx, data, len); }
void CubeHash512Close(CubeHashContext* ctx, void* dst) { CubeHash512AddBitsAndClose(ctx, 0, 0, dst); }
void CubeHash512AddBitsAndClose(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst)
{
    CubeHashFinal(ctx, ub, n, dst, 16);
    Start(ctx, kIv512);
}

namespace cubehash_detail {

bool HasAccelerated() { return &FastestCore() != &kPortableCore; }

void SetPortableOnly(bool portable_only) { g_portable_only.store(portable_only, std::memory_order_relaxed); }

} // namespace cubehash_detail
