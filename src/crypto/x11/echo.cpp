#include "crypto/x11/echo.h"

#include "compat/cpu_features.h"
#include "compat/endian.h"
#include "crypto/x11/aes_round.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The 128-bit counter as four 32-bit words, least significant first.
inline void AddToCounter(uint32_t* c, uint32_t v)
{
    c[0] += v;
    if (c[0] < v && ++c[1] == 0 && ++c[2] == 0) ++c[3];
}

// BIG.SubWords on one state word: w := AESRound(AESRound(w) xor k), the all-zero salt being
// the key of the second round; w is held as two little-endian 64-bit halves (four AES columns).
inline void DoubleAesRound(uint64_t* w, uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    uint32_t x0 = static_cast<uint32_t>(w[0]), x1 = static_cast<uint32_t>(w[0] >> 32);
    uint32_t x2 = static_cast<uint32_t>(w[1]), x3 = static_cast<uint32_t>(w[1] >> 32);
    uint32_t y0, y1, y2, y3;
    aes::Round(x0, x1, x2, x3, y0, y1, y2, y3);
    aes::Round(y0 ^ k0, y1 ^ k1, y2 ^ k2, y3 ^ k3, x0, x1, x2, x3);
    w[0] = x0 | uint64_t{x1} << 32;
    w[1] = x2 | uint64_t{x3} << 32;
}

// Doubling in GF(2^8) of eight bytes at once.
inline uint64_t Double8(uint64_t v)
{
    return ((v & 0x8080808080808080u) >> 7) * 27 ^ ((v & 0x7f7f7f7f7f7f7f7fu) << 1);
}

// One ECHO round over the sixteen 128-bit words w[i][0..1]; k holds the running counter.
inline void EchoRound(uint64_t (*w)[2], uint32_t* k)
{
    // BIG.SubWords: the counter keys the first AES round of each word and advances by one
    // per word, so by 16 per round.
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        DoubleAesRound(w[i], k[0], k[1], k[2], k[3]);
        if (++k[0] == 0 && ++k[1] == 0 && ++k[2] == 0) ++k[3];
    }

    // BIG.ShiftRows: row r (words r, 4+r, 8+r, 12+r) rotates left by r columns.
    uint64_t t[2];
    auto move = [&](uint64_t* dst, const uint64_t* src) { dst[0] = src[0], dst[1] = src[1]; };
    move(t, w[1]), move(w[1], w[5]), move(w[5], w[9]), move(w[9], w[13]), move(w[13], t);
    move(t, w[2]), move(w[2], w[10]), move(w[10], t);
    move(t, w[6]), move(w[6], w[14]), move(w[14], t);
    move(t, w[15]), move(w[15], w[11]), move(w[11], w[7]), move(w[7], w[3]), move(w[3], t);

    // BIG.MixColumns: the FIPS 197 matrix on the four words of each column, byte by byte.
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        const int j = c >> 1, h = c & 1;
        const uint64_t w0 = w[4 * j][h], w1 = w[4 * j + 1][h], w2 = w[4 * j + 2][h], w3 = w[4 * j + 3][h];
        const uint64_t w01 = w0 ^ w1, w12 = w1 ^ w2, w23 = w2 ^ w3;
        const uint64_t d01 = Double8(w01), d12 = Double8(w12), d23 = Double8(w23);
        w[4 * j][h] = d01 ^ w12 ^ w3;
        w[4 * j + 1][h] = d12 ^ w0 ^ w23;
        w[4 * j + 2][h] = d23 ^ w01 ^ w3;
        w[4 * j + 3][h] = d01 ^ d12 ^ d23 ^ w01 ^ w2;
    }
}

// The compression in its portable form: V (kV chaining words) := the compression of one block
// of 16 - kV state words under the counter C.
template <size_t kV, int kRounds>
void CompressPortable(uint64_t (*V)[2], const uint32_t* C, const unsigned char* block)
{
    constexpr size_t kM = 16 - kV;
    uint64_t w[16][2];
    std::memcpy(w, V, kV * sizeof(w[0]));
    for (size_t i = 0; i < kM; ++i) {
        w[kV + i][0] = ReadLE64(block + 16 * i);
        w[kV + i][1] = ReadLE64(block + 16 * i + 8);
    }
    uint32_t k[4] = {C[0], C[1], C[2], C[3]};
    for (int r = 0; r < kRounds; ++r) EchoRound(w, k);

    // BIG.Final: fold the input and output states onto the chaining value.
    for (int h = 0; h < 2; ++h) {
        for (size_t i = 0; i < kV; ++i) {
            uint64_t v = V[i][h];
            for (size_t j = i; j < 16; j += kV) v ^= w[j][h];
            for (size_t j = i; j < kM; j += kV) v ^= ReadLE64(block + 16 * j + 8 * h);
            V[i][h] = v;
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same compression with AES-NI: one instruction per AES round.
template <size_t kV, int kRounds>
__attribute__((target("aes,ssse3"))) void CompressAesni(uint64_t (*V)[2], const uint32_t* C,
                                                         const unsigned char* block)
{
    constexpr size_t kM = 16 - kV;
    const __m128i zero = _mm_setzero_si128();
    const __m128i poly = _mm_set1_epi8(0x1b);
    __m128i w[16];
    for (size_t i = 0; i < kV; ++i) w[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(V[i]));
    for (size_t i = 0; i < kM; ++i) w[kV + i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    uint64_t klo = C[0] | uint64_t{C[1]} << 32, khi = C[2] | uint64_t{C[3]} << 32;

    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < 16; ++i) {
            const __m128i k = _mm_set_epi64x(static_cast<long long>(khi), static_cast<long long>(klo));
            w[i] = _mm_aesenc_si128(_mm_aesenc_si128(w[i], k), zero);
            if (++klo == 0) ++khi;
        }
        __m128i t = w[1];
        w[1] = w[5], w[5] = w[9], w[9] = w[13], w[13] = t;
        t = w[2], w[2] = w[10], w[10] = t;
        t = w[6], w[6] = w[14], w[14] = t;
        t = w[15], w[15] = w[11], w[11] = w[7], w[7] = w[3], w[3] = t;
        auto dbl = [&](__m128i x) {
            return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(_mm_cmplt_epi8(x, zero), poly));
        };
        for (int j = 0; j < 4; ++j) {
            const __m128i w0 = w[4 * j], w1 = w[4 * j + 1], w2 = w[4 * j + 2], w3 = w[4 * j + 3];
            const __m128i w01 = _mm_xor_si128(w0, w1), w12 = _mm_xor_si128(w1, w2), w23 = _mm_xor_si128(w2, w3);
            const __m128i d01 = dbl(w01), d12 = dbl(w12), d23 = dbl(w23);
            w[4 * j] = _mm_xor_si128(_mm_xor_si128(d01, w12), w3);
            w[4 * j + 1] = _mm_xor_si128(_mm_xor_si128(d12, w0), w23);
            w[4 * j + 2] = _mm_xor_si128(_mm_xor_si128(d23, w01), w3);
            w[4 * j + 3] = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(d01, d12), _mm_xor_si128(d23, w01)), w2);
        }
    }

    for (size_t i = 0; i < kV; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(V[i]));
        for (size_t j = i; j < 16; j += kV) v = _mm_xor_si128(v, w[j]);
        for (size_t j = i; j < kM; j += kV) {
            v = _mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * j)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(V[i]), v);
    }
}
#endif

using CompressFn = void (*)(uint64_t (*)[2], const uint32_t*, const unsigned char*);

// Picks the compression once, on first use, from what the processor offers.
template <size_t kV, int kRounds>
CompressFn SelectCompress()
{
#if defined(__x86_64__) || defined(__i386__)
    if (GetCpuFeatures().aes && GetCpuFeatures().ssse3) return CompressAesni<kV, kRounds>;
#endif
    return CompressPortable<kV, kRounds>;
}

template <typename Ctx>
struct EchoTraits;
template <>
struct EchoTraits<EchoSmallContext> {
    static constexpr size_t kBlock = 192, kChainWords = 4;
    static constexpr int kRounds = 8;
};
template <>
struct EchoTraits<EchoBigContext> {
    static constexpr size_t kBlock = 128, kChainWords = 8;
    static constexpr int kRounds = 10;
};

// Compresses ctx->buf into ctx->V under the counter ctx->C (which is left unchanged).
template <typename Ctx>
void EchoCompress(Ctx* ctx)
{
    using T = EchoTraits<Ctx>;
    static const CompressFn compress = SelectCompress<T::kChainWords, T::kRounds>();
    compress(ctx->V, ctx->C, ctx->buf);
}

template <typename Ctx>
void EchoInit(Ctx* ctx, unsigned digest_bits)
{
    for (auto& v : ctx->V) {
        v[0] = digest_bits;
        v[1] = 0;
    }
    std::memset(ctx->C, 0, sizeof(ctx->C));
    ctx->ptr = 0;
}

template <typename Ctx>
void EchoAbsorb(Ctx* ctx, const void* data, size_t len)
{
    constexpr size_t kB = EchoTraits<Ctx>::kBlock;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t ptr = ctx->ptr;
    while (len > 0) {
        const size_t take = len < kB - ptr ? len : kB - ptr;
        std::memcpy(ctx->buf + ptr, in, take);
        ptr += take;
        in += take;
        len -= take;
        if (ptr == kB) {
            // The counter includes the block being compressed.
            AddToCounter(ctx->C, 8 * kB);
            EchoCompress(ctx);
            ptr = 0;
        }
    }
    ctx->ptr = ptr;
}

// Pads, compresses the last one or two blocks, writes 4·out_words bytes and re-initialises.
template <typename Ctx>
void EchoClose(Ctx* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    constexpr size_t kB = EchoTraits<Ctx>::kBlock;
    unsigned char* buf = ctx->buf;
    const size_t ptr = ctx->ptr;

    const uint32_t elen = static_cast<uint32_t>(8 * ptr + n);
    AddToCounter(ctx->C, elen);
    uint32_t nbits[4];
    std::memcpy(nbits, ctx->C, sizeof(nbits));
    // A last block without message bits is compressed with a zero counter.
    if (elen == 0) std::memset(ctx->C, 0, sizeof(ctx->C));

    const unsigned z = 0x80u >> n;
    buf[ptr] = static_cast<unsigned char>((ub & (0x100u - z)) | z);
    std::memset(buf + ptr + 1, 0, kB - ptr - 1);
    if (ptr + 1 > kB - 18) {
        // No room for the trailer: close this block, then one more of padding only.
        EchoCompress(ctx);
        std::memset(ctx->C, 0, sizeof(ctx->C));
        std::memset(buf, 0, kB);
    }
    WriteLE16(buf + kB - 18, static_cast<uint16_t>(32 * out_words));
    for (int k = 0; k < 4; ++k) WriteLE32(buf + kB - 16 + 4 * k, nbits[k]);
    EchoCompress(ctx);

    unsigned char out[64];
    for (size_t i = 0; i < 4; ++i) {
        WriteLE64(out + 16 * i, ctx->V[i][0]);
        WriteLE64(out + 16 * i + 8, ctx->V[i][1]);
    }
    std::memcpy(dst, out, 4 * out_words);
    EchoInit(ctx, static_cast<unsigned>(32 * out_words));
}

void EchoSmallAbsorb(EchoSmallContext* ctx, const void* data, size_t len) { EchoAbsorb(ctx, data, len); }
void EchoBigAbsorb(EchoBigContext* ctx, const void* data, size_t len) { EchoAbsorb(ctx, data, len); }

void EchoSmallClose(EchoSmallContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    EchoClose(ctx, ub, n, dst, out_words);
}

void EchoBigClose(EchoBigContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_words)
{
    EchoClose(ctx, ub, n, dst, out_words);
}

} // namespace

void Echo224Init(EchoSmallContext* ctx) { EchoInit(ctx, 224); }
void Echo224Update(EchoSmallContext* ctx, const void* data, size_t len) { EchoSmallAbsorb(ctx, data, len); }
void Echo224Close(EchoSmallContext* ctx, void* dst) { EchoSmallClose(ctx, 0, 0, dst, 7); }
void Echo224AddBitsAndClose(EchoSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    EchoSmallClose(ctx, ub, n, dst, 7);
}

void Echo256Init(EchoSmallContext* ctx) { EchoInit(ctx, 256); }
void Echo256Update(EchoSmallContext* ctx, const void* data, size_t len) { EchoSmallAbsorb(ctx, data, len); }
void Echo256Close(EchoSmallContext* ctx, void* dst) { EchoSmallClose(ctx, 0, 0, dst, 8); }
void Echo256AddBitsAndClose(EchoSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    EchoSmallClose(ctx, ub, n, dst, 8);
}

void Echo384Init(EchoBigContext* ctx) { EchoInit(ctx, 384); }
void Echo384Update(EchoBigContext* ctx, const void* data, size_t len) { EchoBigAbsorb(ctx, data, len); }
void Echo384Close(EchoBigContext* ctx, void* dst) { EchoBigClose(ctx, 0, 0, dst, 12); }
void Echo384AddBitsAndClose(EchoBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    EchoBigClose(ctx, ub, n, dst, 12);
}

void Echo512Init(EchoBigContext* ctx) { EchoInit(ctx, 512); }
void Echo512Update(EchoBigContext* ctx, const void* data, size_t len) { EchoBigAbsorb(ctx, data, len); }
void Echo512Close(EchoBigContext* ctx, void* dst) { EchoBigClose(ctx, 0, 0, dst, 16); }
void Echo512AddBitsAndClose(EchoBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    EchoBigClose(ctx, ub, n, dst, 16);
}

namespace echo_detail {

void CompressSmallPortable(uint64_t V[4][2], const uint32_t C[4], const unsigned char* block)
{
    CompressPortable<4, 8>(V, C, block);
}

void CompressBigPortable(uint64_t V[8][2], const uint32_t C[4], const unsigned char* block)
{
    CompressPortable<8, 10>(V, C, block);
}

bool CompressSmallAccelerated(uint64_t V[4][2], const uint32_t C[4], const unsigned char* block)
{
    if (SelectCompress<4, 8>() == CompressPortable<4, 8>) return false;
    SelectCompress<4, 8>()(V, C, block);
    return true;
}

bool CompressBigAccelerated(uint64_t V[8][2], const uint32_t C[4], const unsigned char* block)
{
    if (SelectCompress<8, 10>() == CompressPortable<8, 10>) return false;
    SelectCompress<8, 10>()(V, C, block);
    return true;
}

} // namespace echo_detail
