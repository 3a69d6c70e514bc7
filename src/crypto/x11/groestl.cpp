#include "crypto/x11/groestl.h"

#include "compat/endian.h"
#include "crypto/x11/aes_round.h"

#include <cstring>

namespace {

constexpr uint64_t Rotl64(uint64_t v, int s) { return s == 0 ? v : (v << s) | (v >> (64 - s)); }

constexpr GroestlTables MakeGroestlTables()
{
    constexpr uint8_t kMixColumn[8] = {0x02, 0x07, 0x05, 0x03, 0x05, 0x04, 0x03, 0x02};
    GroestlTables r{};
    for (int x = 0; x < 256; ++x) {
        uint64_t t0 = 0;
        for (int i = 0; i < 8; ++i) t0 |= uint64_t{aes::GfMul(aes::kSbox[x], kMixColumn[i])} << (8 * i);
        for (int k = 0; k < 8; ++k) r.t[k][x] = Rotl64(t0, 8 * k);
    }
    return r;
}

// ShiftBytes: row i of the new column j comes from column (j + sigma[i]) mod N.
constexpr int kShiftP512[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kShiftQ512[8] = {1, 3, 5, 7, 0, 2, 4, 6};
constexpr int kShiftP1024[8] = {0, 1, 2, 3, 4, 5, 6, 11};
constexpr int kShiftQ1024[8] = {1, 3, 5, 11, 0, 2, 4, 6};

template <int N, bool Q>
constexpr const int* Shifts()
{
    if constexpr (N == 8) return Q ? kShiftQ512 : kShiftP512;
    else return Q ? kShiftQ1024 : kShiftP1024;
}

} // namespace

// Built by the compiler: constant data in the image, nothing is computed at run time.
alignas(64) extern constexpr GroestlTables kGroestlTables = MakeGroestlTables();

namespace {

// One round r of P (Q = false) or Q over N column words: AddRoundConstant on a, then
// SubBytes, ShiftBytes and MixBytes through the tables into out.
template <int N, bool Q>
inline void GroestlRound(uint64_t* a, uint64_t* out, uint64_t r)
{
    const uint64_t (&t)[8][256] = kGroestlTables.t;
    constexpr const int* s = Shifts<N, Q>();
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        const uint64_t c = (uint64_t(16 * j)) ^ r;
        a[j] ^= Q ? ~(c << 56) : c;
    }
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        out[j] = t[0][a[(j + s[0]) % N] & 0xff] ^ t[1][(a[(j + s[1]) % N] >> 8) & 0xff] ^
                 t[2][(a[(j + s[2]) % N] >> 16) & 0xff] ^ t[3][(a[(j + s[3]) % N] >> 24) & 0xff] ^
                 t[4][(a[(j + s[4]) % N] >> 32) & 0xff] ^ t[5][(a[(j + s[5]) % N] >> 40) & 0xff] ^
                 t[6][(a[(j + s[6]) % N] >> 48) & 0xff] ^ t[7][a[(j + s[7]) % N] >> 56];
    }
}

// P or Q in place: 10 rounds for the 512-bit permutations (N = 8), 14 for the 1024-bit ones.
template <int N, bool Q>
inline void GroestlPermute(uint64_t* x)
{
    constexpr int kRounds = N == 8 ? 10 : 14;
    uint64_t b[N];
    for (int r = 0; r < kRounds; r += 2) {
        GroestlRound<N, Q>(x, b, r);
        GroestlRound<N, Q>(b, x, r + 1);
    }
}

// h := P(h xor m) xor Q(m) xor h.
template <int N>
void GroestlCompress(uint64_t* h, const unsigned char* block)
{
    uint64_t g[N], q[N];
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        q[j] = ReadLE64(block + 8 * j);
        g[j] = h[j] ^ q[j];
    }
    GroestlPermute<N, false>(g);
    GroestlPermute<N, true>(q);
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) h[j] ^= g[j] ^ q[j];
}

template <int N, typename Ctx>
void GroestlInit(Ctx* ctx, unsigned digest_bits)
{
    std::memset(ctx->state, 0, sizeof(ctx->state));
    // The digest size in bits, big-endian, in the last two bytes of the chaining value.
    ctx->state[N - 1] = uint64_t{__builtin_bswap16(static_cast<uint16_t>(digest_bits))} << 48;
    ctx->ptr = 0;
    ctx->blockCount = 0;
}

template <int N, typename Ctx>
void GroestlAbsorb(Ctx* ctx, const unsigned char* data, size_t len)
{
    constexpr size_t kBlock = 8 * N;
    size_t ptr = ctx->ptr;
    if (len < kBlock - ptr) {
        std::memcpy(ctx->buf + ptr, data, len);
        ctx->ptr = ptr + len;
        return;
    }
    uint64_t h[N];
    std::memcpy(h, ctx->state, sizeof(h));
    uint64_t blocks = ctx->blockCount;
    while (len > 0) {
        if (ptr == 0 && len >= kBlock) {
            // Whole blocks straight from the input, without a copy through buf.
            GroestlCompress<N>(h, data);
            ++blocks;
            data += kBlock;
            len -= kBlock;
            continue;
        }
        const size_t take = len < kBlock - ptr ? len : kBlock - ptr;
        std::memcpy(ctx->buf + ptr, data, take);
        ptr += take;
        data += take;
        len -= take;
        if (ptr == kBlock) {
            GroestlCompress<N>(h, ctx->buf);
            ++blocks;
            ptr = 0;
        }
    }
    std::memcpy(ctx->state, h, sizeof(h));
    ctx->blockCount = blocks;
    ctx->ptr = ptr;
}

template <int N, typename Ctx>
void GroestlFinal(Ctx* ctx, unsigned ub, unsigned n, void* dst, size_t digest_bytes)
{
    constexpr size_t kBlock = 8 * N;
    unsigned char pad[kBlock + 8];
    const unsigned z = 0x80u >> n;
    pad[0] = static_cast<unsigned char>((ub & (0u - z)) | z);
    size_t pad_len;
    uint64_t count;
    if (ctx->ptr < kBlock - 8) {
        pad_len = kBlock - ctx->ptr;
        count = ctx->blockCount + 1;
    } else {
        // The count does not fit beside the data: the padding spills into one more block.
        pad_len = 2 * kBlock - ctx->ptr;
        count = ctx->blockCount + 2;
    }
    std::memset(pad + 1, 0, pad_len - 9);
    WriteBE64(pad + pad_len - 8, count);
    GroestlAbsorb<N>(ctx, pad, pad_len);

    // Output transformation: P(h) xor h, truncated to its last digest_bytes bytes.
    uint64_t x[N];
    std::memcpy(x, ctx->state, sizeof(x));
    GroestlPermute<N, false>(x);
    unsigned char out[kBlock];
    for (int j = 0; j < N; ++j) WriteLE64(out + 8 * j, x[j] ^ ctx->state[j]);
    std::memcpy(dst, out + kBlock - digest_bytes, digest_bytes);
    GroestlInit<N>(ctx, static_cast<unsigned>(8 * digest_bytes));
}

void GroestlSmallAbsorb(GroestlSmallContext* ctx, const void* data, size_t len)
{
    GroestlAbsorb<8>(ctx, static_cast<const unsigned char*>(data), len);
}

void GroestlBigAbsorb(GroestlBigContext* ctx, const void* data, size_t len)
{
    GroestlAbsorb<16>(ctx, static_cast<const unsigned char*>(data), len);
}

void GroestlSmallFinal(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst, size_t digest_bytes)
{
    GroestlFinal<8>(ctx, ub, n, dst, digest_bytes);
}

void GroestlBigFinal(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst, size_t digest_bytes)
{
    GroestlFinal<16>(ctx, ub, n, dst, digest_bytes);
}

} // namespace

void Groestl224Init(GroestlSmallContext* ctx) { GroestlInit<8>(ctx, 224); }
void Groestl224Update(GroestlSmallContext* ctx, const void* data, size_t len) { GroestlSmallAbsorb(ctx, data, len); }
void Groestl224Close(GroestlSmallContext* ctx, void* dst) { GroestlSmallFinal(ctx, 0, 0, dst, 28); }
void Groestl224AddBitsAndClose(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlSmallFinal(ctx, ub, n, dst, 28);
}

void Groestl256Init(GroestlSmallContext* ctx) { GroestlInit<8>(ctx, 256); }
void Groestl256Update(GroestlSmallContext* ctx, const void* data, size_t len) { GroestlSmallAbsorb(ctx, data, len); }
void Groestl256Close(GroestlSmallContext* ctx, void* dst) { GroestlSmallFinal(ctx, 0, 0, dst, 32); }
void Groestl256AddBitsAndClose(GroestlSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlSmallFinal(ctx, ub, n, dst, 32);
}

void Groestl384Init(GroestlBigContext* ctx) { GroestlInit<16>(ctx, 384); }
void Groestl384Update(GroestlBigContext* ctx, const void* data, size_t len) { GroestlBigAbsorb(ctx, data, len); }
void Groestl384Close(GroestlBigContext* ctx, void* dst) { GroestlBigFinal(ctx, 0, 0, dst, 48); }
void Groestl384AddBitsAndClose(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlBigFinal(ctx, ub, n, dst, 48);
}

void Groestl512Init(GroestlBigContext* ctx) { GroestlInit<16>(ctx, 512); }
void Groestl512Update(GroestlBigContext* ctx, const void* data, size_t len) { GroestlBigAbsorb(ctx, data, len); }
void Groestl512Close(GroestlBigContext* ctx, void* dst) { GroestlBigFinal(ctx, 0, 0, dst, 64); }
void Groestl512AddBitsAndClose(GroestlBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    GroestlBigFinal(ctx, ub, n, dst, 64);
}
