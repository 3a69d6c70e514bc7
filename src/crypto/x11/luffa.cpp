#include "crypto/x11/luffa.h"

#include "compat/endian.h"

#include <cstring>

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
    uint64_t c[2][8];
};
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
    uint64_t m = (uint64_t(1) << s) - 1;
    m |= m << 32;
    return ((v << s) & ~m) | ((v >> (32 - s)) & m);
}

// The 4-bit S-box on every bit position; a0 carries the least significant input bit.
template <typename T>
inline void SubCrumb(T& a0, T& a1, T& a2, T& a3)
{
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
        SubCrumb(a[5], a[6], a[7], a[4]);
        for (int k = 0; k < 4; ++k) MixWord(a[k], a[k + 4]);
        a[0] ^= c0[r];
        a[4] ^= c4[r];
    }
}

// Multiplication by x of a 256-bit value, in place.
inline void Times2(uint32_t* a)
{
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
    uint32_t t[8];
    std::memcpy(t, a, sizeof(t));
    Times2(t);
    for (int k = 0; k < 8; ++k) dst[k] = t[k] ^ b[k];
}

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

// One round: message injection, tweak and the W sub-permutations, on v (W x 8 words).
template <int W>
void Round(uint32_t* v, const unsigned char* block)
{
    uint32_t* V[W];
    for (int j = 0; j < W; ++j) V[j] = v + 8 * j;

    uint32_t t[8];
    std::memcpy(t, V[0], sizeof(t));
    for (int j = 1; j < W; ++j) Xor8(t, V[j]);
    Times2(t);
    for (int j = 0; j < W; ++j) Xor8(V[j], t);

    if constexpr (W == 4) {
        uint32_t u[4][8];
        Times2Xor(u[0], V[0], V[3]);
        Times2Xor(u[1], V[1], V[0]);
        Times2Xor(u[2], V[2], V[1]);
        Times2Xor(u[3], V[3], V[2]);
        std::memcpy(v, u, sizeof(u));
    } else if constexpr (W == 5) {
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
        if (j > 0) Times2(m);
        Xor8(V[j], m);
    }

    for (int j = 1; j < W; ++j)
        for (int k = 4; k < 8; ++k) V[j][k] = Rotl(V[j][k], j);

    RunPair(V[0], V[1], kPair01);
    if constexpr (W == 3) {
        Steps(V[2], kStep[2][0], kStep[2][1]);
    } else {
        RunPair(V[2], V[3], kPair23);
        if constexpr (W == 5) Steps(V[4], kStep[4][0], kStep[4][1]);
    }
}

template <int W>
void Absorb(unsigned char* buf, size_t* ptr_field, uint32_t* chain, const void* data, size_t len)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t ptr = *ptr_field;
    if (len < 32 - ptr) {
        if (len != 0) std::memcpy(buf + ptr, in, len);
        *ptr_field = ptr + len;
        return;
    }
    uint32_t v[8 * W];
    std::memcpy(v, chain, sizeof(v));
    while (len > 0) {
        size_t take = 32 - ptr;
        if (take > len) take = len;
        std::memcpy(buf + ptr, in, take);
        ptr += take;
        in += take;
        len -= take;
        if (ptr == 32) {
            Round<W>(v, buf);
            ptr = 0;
        }
    }
    std::memcpy(chain, v, sizeof(v));
    *ptr_field = ptr;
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
    const unsigned z = 0x80u >> n;
    buf[ptr] = static_cast<unsigned char>((ub & (0u - z)) | z);
    std::memset(buf + ptr + 1, 0, 32 - ptr - 1);
    static const unsigned char kBlank[32] = {};
    unsigned char* out = static_cast<unsigned char*>(dst);
    Round<W>(chain, buf);
    Round<W>(chain, kBlank);
    Output<W>(chain, out, first);
    if (second != 0) {
        Round<W>(chain, kBlank);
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
    std::memcpy(ctx->V, kIv, sizeof(ctx->V));
    ctx->ptr = 0;
}

} // namespace

void Luffa224Init(Luffa224Context* ctx) { Start(ctx); }
void Luffa224Update(Luffa224Context* ctx, const void* data, size_t len) { Luffa3Absorb(ctx, data, len); }
void Luffa224Close(Luffa224Context* ctx, void* dst) { Luffa224AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa224AddBitsAndClose(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst)
{
    Luffa3Final(ctx, ub, n, dst, 7);
    Luffa224Init(ctx);
}

void Luffa256Init(Luffa224Context* ctx) { Luffa224Init(ctx); }
void Luffa256Update(Luffa224Context* ctx, const void* data, size_t len) { Luffa3Absorb(ctx, data, len); }
void Luffa256Close(Luffa224Context* ctx, void* dst) { Luffa256AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa256AddBitsAndClose(Luffa224Context* ctx, unsigned ub, unsigned n, void* dst)
{
    Luffa3Final(ctx, ub, n, dst, 8);
    Luffa256Init(ctx);
}

void Luffa384Init(Luffa384Context* ctx) { Start(ctx); }
void Luffa384Update(Luffa384Context* ctx, const void* data, size_t len) { Absorb<4>(ctx->buf, &ctx->ptr, ctx->V, data, len); }
void Luffa384Close(Luffa384Context* ctx, void* dst) { Luffa384AddBitsAndClose(ctx, 0, 0, dst); }
void Luffa384AddBitsAndClose(Luffa384Context* ctx, unsigned ub, unsigned n, void* dst)
{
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
