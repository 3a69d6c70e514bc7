#include "crypto/x11/cubehash.h"

#include "compat/endian.h"

#include <cstring>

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

inline void AbsorbBlock(uint32_t* x, const unsigned char* block)
{
    for (int i = 0; i < 8; ++i) x[i] ^= ReadLE32(block + 4 * i);
    SixteenRounds(x);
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
    uint32_t x[32];
    std::memcpy(x, ctx->x, sizeof(x));
    while (len > 0) {
        size_t take = sizeof(ctx->buf) - ptr;
        if (take > len) take = len;
        std::memcpy(ctx->buf + ptr, in, take);
        ptr += take;
        in += take;
        len -= take;
        if (ptr == sizeof(ctx->buf)) {
            AbsorbBlock(x, ctx->buf);
            ptr = 0;
        }
    }
    std::memcpy(ctx->x, x, sizeof(x));
    ctx->ptr = ptr;
}

void CubeHashFinal(CubeHashContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    const unsigned z = 0x80u >> n;
    const size_t ptr = ctx->ptr;
    ctx->buf[ptr] = static_cast<unsigned char>((ub & (0u - z)) | z);
    std::memset(ctx->buf + ptr + 1, 0, sizeof(ctx->buf) - ptr - 1);
    uint32_t x[32];
    std::memcpy(x, ctx->x, sizeof(x));
    AbsorbBlock(x, ctx->buf);
    x[31] ^= 1;
    for (int pass = 0; pass < 10; ++pass) SixteenRounds(x);
    unsigned char* out = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < out_words; ++i) WriteLE32(out + 4 * i, x[i]);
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
