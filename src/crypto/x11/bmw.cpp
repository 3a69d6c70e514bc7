/*
 * Computes the BMW-224, BMW-256, BMW-384 and BMW-512 digests from one set of templates over the
 * word type. Absorb gathers bytes in the context buffer and hands each full block to Compress,
 * which mixes block and chaining value into sixteen words, expands them to thirty-two and folds
 * those back to sixteen. Final pads the message, then compresses the resulting chaining value
 * itself as a last block. Compress needs a separate output array, so both callers alternate
 * between two. Init must run before the first Update, and every AddBitsAndClose ends by running it
 * again.
 */
#include "crypto/x11/bmw.h"

#include "compat/endian.h"

#include <cstring>
#include <utility>

namespace {

// Initial chaining values: runs of consecutive byte values read as big-endian words.
constexpr uint32_t kIv224[16] = {
    0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F, 0x10111213, 0x14151617, 0x18191A1B, 0x1C1D1E1F,
    0x20212223, 0x24252627, 0x28292A2B, 0x2C2D2E2F, 0x30313233, 0x34353637, 0x38393A3B, 0x3C3D3E3F,
};
// Bytes 0x40 to 0x7F, going on where kIv224 stops.
constexpr uint32_t kIv256[16] = {
    0x40414243, 0x44454647, 0x48494A4B, 0x4C4D4E4F, 0x50515253, 0x54555657, 0x58595A5B, 0x5C5D5E5F,
    0x60616263, 0x64656667, 0x68696A6B, 0x6C6D6E6F, 0x70717273, 0x74757677, 0x78797A7B, 0x7C7D7E7F,
};
// Bytes 0x00 to 0x7F, the run of kIv224 and kIv256 together, grouped into 64-bit words.
constexpr uint64_t kIv384[16] = {
    0x0001020304050607, 0x08090A0B0C0D0E0F, 0x1011121314151617, 0x18191A1B1C1D1E1F,
    0x2021222324252627, 0x28292A2B2C2D2E2F, 0x3031323334353637, 0x38393A3B3C3D3E3F,
    0x4041424344454647, 0x48494A4B4C4D4E4F, 0x5051525354555657, 0x58595A5B5C5D5E5F,
    0x6061626364656667, 0x68696A6B6C6D6E6F, 0x7071727374757677, 0x78797A7B7C7D7E7F,
};
// Bytes 0x80 to 0xFF, the other half of the byte range.
constexpr uint64_t kIv512[16] = {
    0x8081828384858687, 0x88898A8B8C8D8E8F, 0x9091929394959697, 0x98999A9B9C9D9E9F,
    0xA0A1A2A3A4A5A6A7, 0xA8A9AAABACADAEAF, 0xB0B1B2B3B4B5B6B7, 0xB8B9BABBBCBDBEBF,
    0xC0C1C2C3C4C5C6C7, 0xC8C9CACBCCCDCECF, 0xD0D1D2D3D4D5D6D7, 0xD8D9DADBDCDDDEDF,
    0xE0E1E2E3E4E5E6E7, 0xE8E9EAEBECEDEEEF, 0xF0F1F2F3F4F5F6F7, 0xF8F9FAFBFCFDFEFF,
};

// The constant chaining value of the closing compression: word i is 0xaa..a0 + i.
template <typename Word>
struct FinalChain {
    Word w[16];
    constexpr FinalChain() : w()
    {
        // All ones divided by 3 is 0x55..55, doubled 0xaa..aa; taking off 0x0a clears the last hex
        // digit, which i then fills from 0 to f without a carry.
        for (int i = 0; i < 16; ++i) w[i] = static_cast<Word>(~static_cast<Word>(0) / 3 * 2 - 0x0a + i);
    }
};
constexpr FinalChain<uint32_t> kFinal32;
constexpr FinalChain<uint64_t> kFinal64;
// The closing compression of every digest depends on these words, so the ends of both tables are
// checked at compile time.
static_assert(kFinal32.w[0] == 0xaaaaaaa0 && kFinal32.w[15] == 0xaaaaaaaf, "CONST_final, 32-bit");
static_assert(kFinal64.w[0] == 0xaaaaaaaaaaaaaaa0 && kFinal64.w[15] == 0xaaaaaaaaaaaaaaaf, "CONST_final, 64-bit");

// k must lie strictly between 0 and the word width, because a shift by the full width is
// undefined. The callers pass table entries from 3 to 59, or fixed counts from 1 to 16.
template <typename Word>
constexpr Word Rotl(Word x, int k)
{
    return static_cast<Word>((x << k) | (x >> (sizeof(Word) * 8 - k)));
}

template <typename Word>
struct Traits;

template <>
struct Traits<uint32_t> {
    // Rotations of s0..s3 (two each) and of r1..r7.
    static constexpr int kS[4][2] = {{4, 19}, {8, 23}, {12, 25}, {15, 29}};
    // R<Word, K> reads entry K - 1, so K runs from 1 to 7.
    static constexpr int kR[7] = {3, 7, 13, 16, 19, 23, 27};
    // AddElement multiplies this by J; J = 16 gives 0x55555550.
    static constexpr uint32_t kKStep = 0x05555555;
    static constexpr const uint32_t* kFinal = kFinal32.w;
    // Message words, the chaining value fed back by Final and the digest are all little-endian,
    // although the initial values are written as big-endian runs.
    static uint32_t Load(const unsigned char* p) { return ReadLE32(p); }
    static void Store(unsigned char* p, uint32_t v) { WriteLE32(p, v); }
};

template <>
struct Traits<uint64_t> {
    static constexpr int kS[4][2] = {{4, 37}, {13, 43}, {19, 53}, {28, 59}};
    static constexpr int kR[7] = {5, 11, 27, 32, 37, 43, 53};
    static constexpr uint64_t kKStep = 0x0555555555555555;
    static constexpr const uint64_t* kFinal = kFinal64.w;
    static uint64_t Load(const unsigned char* p) { return ReadLE64(p); }
    static void Store(unsigned char* p, uint64_t v) { WriteLE64(p, v); }
};

// S0 to S3 each XOR two plain shifts with two rotations. The shifts are the same for both widths;
// only the rotations come from Traits.
template <typename Word>
__attribute__((always_inline)) inline Word S0(Word x)
{
    using T = Traits<Word>;
    return (x >> 1) ^ (x << 3) ^ Rotl(x, T::kS[0][0]) ^ Rotl(x, T::kS[0][1]);
}
template <typename Word>
__attribute__((always_inline)) inline Word S1(Word x)
{
    using T = Traits<Word>;
    return (x >> 1) ^ (x << 2) ^ Rotl(x, T::kS[1][0]) ^ Rotl(x, T::kS[1][1]);
}
template <typename Word>
__attribute__((always_inline)) inline Word S2(Word x)
{
    using T = Traits<Word>;
    return (x >> 2) ^ (x << 1) ^ Rotl(x, T::kS[2][0]) ^ Rotl(x, T::kS[2][1]);
}
template <typename Word>
__attribute__((always_inline)) inline Word S3(Word x)
{
    using T = Traits<Word>;
    return (x >> 2) ^ (x << 2) ^ Rotl(x, T::kS[3][0]) ^ Rotl(x, T::kS[3][1]);
}
// S4 and S5 use no rotation, so they need nothing from Traits.
template <typename Word>
__attribute__((always_inline)) inline Word S4(Word x) { return (x >> 1) ^ x; }
template <typename Word>
__attribute__((always_inline)) inline Word S5(Word x) { return (x >> 2) ^ x; }

template <typename Word, int K>
__attribute__((always_inline)) inline Word R(Word x) { return Rotl(x, Traits<Word>::kR[K - 1]); }

// The add-element of Q(J), J = 16..31: each message word rotated by its index plus one.
template <typename Word, int J>
__attribute__((always_inline)) inline Word AddElement(const Word* m, const Word* h)
{
    // J = 16 takes m[0], m[3], m[10] and h[7]. J = 23 takes m[7], m[10], m[1] and h[14], the third
    // index having wrapped from 17. The rotation counts run from 1 to 16, so Rotl never gets 0.
    constexpr int a = J - 16, b = (J - 13) % 16, c = (J - 6) % 16;
    // The largest 32-bit product, 31 * 0x05555555 = 0xA555554B, still fits the word.
    constexpr Word k = static_cast<Word>(J * Traits<Word>::kKStep);
    return (Rotl(m[a], a + 1) + Rotl(m[b], b + 1) - Rotl(m[c], c + 1) + k) ^ h[(J - 9) % 16];
}

// Word J depends on all sixteen words before it, each passed through one of S0 to S3, so the words
// must be computed in ascending order.
template <typename Word, int J>
__attribute__((always_inline)) inline Word Expand1(const Word* q, const Word* m, const Word* h)
{
    return S1(q[J - 16]) + S2(q[J - 15]) + S3(q[J - 14]) + S0(q[J - 13])
         + S1(q[J - 12]) + S2(q[J - 11]) + S3(q[J - 10]) + S0(q[J - 9])
         + S1(q[J - 8]) + S2(q[J - 7]) + S3(q[J - 6]) + S0(q[J - 5])
         + S1(q[J - 4]) + S2(q[J - 3]) + S3(q[J - 2]) + S0(q[J - 1])
         + AddElement<Word, J>(m, h);
}

// The lighter step: of the sixteen previous words, seven are added unchanged, seven are rotated by
// R, and only the latest two go through S4 and S5.
template <typename Word, int J>
__attribute__((always_inline)) inline Word Expand2(const Word* q, const Word* m, const Word* h)
{
    return q[J - 16] + R<Word, 1>(q[J - 15]) + q[J - 14] + R<Word, 2>(q[J - 13])
         + q[J - 12] + R<Word, 3>(q[J - 11]) + q[J - 10] + R<Word, 4>(q[J - 9])
         + q[J - 8] + R<Word, 5>(q[J - 7]) + q[J - 6] + R<Word, 6>(q[J - 5])
         + q[J - 4] + R<Word, 7>(q[J - 3]) + S4(q[J - 2]) + S5(q[J - 1])
         + AddElement<Word, J>(m, h);
}

// The comma fold runs left to right, and the result depends on it: the step for q[19] reads the
// q[18] stored just before.
template <typename Word, size_t... I>
__attribute__((always_inline)) inline void Expand2All(Word* q, const Word* m, const Word* h,
                                                      std::index_sequence<I...>)
{
    ((q[18 + I] = Expand2<Word, static_cast<int>(18 + I)>(q, m, h)), ...);
}

// The compression f: reads the block and the chaining value h, writes the new chaining
// value to out (which must not overlap h).
template <typename Word>
void Compress(const unsigned char* block, const Word* h, Word* out)
{
    using T = Traits<Word>;
    // q[0..15] comes from f0 and q[16..31] from f1; x is used by f0 alone.
    Word m[16], x[16], q[32];
    for (int i = 0; i < 16; ++i) {
        m[i] = T::Load(block + i * sizeof(Word));
        x[i] = m[i] ^ h[i];
    }

    // f0: the bijective transform of M xor H, plus the rotated chaining value.
    q[0] = S0<Word>(x[5] - x[7] + x[10] + x[13] + x[14]) + h[1];
    // The functions repeat with period five, so q[i] uses S0 to S4 by i % 5, and it adds h[(i + 1)
    // % 16]. Sums and differences wrap modulo the word size.
    q[1] = S1<Word>(x[6] - x[8] + x[11] + x[14] - x[15]) + h[2];
    q[2] = S2<Word>(x[0] + x[7] + x[9] - x[12] + x[15]) + h[3];
    q[3] = S3<Word>(x[0] - x[1] + x[8] - x[10] + x[13]) + h[4];
    q[4] = S4<Word>(x[1] + x[2] + x[9] - x[11] - x[14]) + h[5];
    q[5] = S0<Word>(x[3] - x[2] + x[10] - x[12] + x[15]) + h[6];
    q[6] = S1<Word>(x[4] - x[0] - x[3] - x[11] + x[13]) + h[7];
    q[7] = S2<Word>(x[1] - x[4] - x[5] - x[12] - x[14]) + h[8];
    q[8] = S3<Word>(x[2] - x[5] - x[6] + x[13] - x[15]) + h[9];
    q[9] = S4<Word>(x[0] - x[3] + x[6] - x[7] + x[14]) + h[10];
    q[10] = S0<Word>(x[8] - x[1] - x[4] - x[7] + x[15]) + h[11];
    q[11] = S1<Word>(x[8] - x[0] - x[2] - x[5] + x[9]) + h[12];
    q[12] = S2<Word>(x[1] + x[3] - x[6] - x[9] + x[10]) + h[13];
    q[13] = S3<Word>(x[2] + x[4] + x[7] + x[10] + x[11]) + h[14];
    q[14] = S4<Word>(x[3] - x[5] + x[8] - x[11] - x[12]) + h[15];
    // The chaining index wraps here, from 16 to 0.
    q[15] = S0<Word>(x[12] - x[4] - x[6] - x[9] + x[13]) + h[0];

    // f1: two rounds of expand1, fourteen of expand2.
    q[16] = Expand1<Word, 16>(q, m, h);
    q[17] = Expand1<Word, 17>(q, m, h);
    Expand2All(q, m, h, std::make_index_sequence<14>{});

    // f2: fold the expanded words into the new chaining value.
    const Word xl = q[16] ^ q[17] ^ q[18] ^ q[19] ^ q[20] ^ q[21] ^ q[22] ^ q[23];
    // xh contains xl, so it depends on all sixteen expanded words, while xl depends on the first
    // eight only.
    const Word xh = xl ^ q[24] ^ q[25] ^ q[26] ^ q[27] ^ q[28] ^ q[29] ^ q[30] ^ q[31];
    // The first eight words need only q, m, xl and xh, so their order does not matter. The shifts
    // are plain ones and drop bits.
    out[0] = ((xh << 5) ^ (q[16] >> 5) ^ m[0]) + (xl ^ q[24] ^ q[0]);
    out[1] = ((xh >> 7) ^ (q[17] << 8) ^ m[1]) + (xl ^ q[25] ^ q[1]);
    out[2] = ((xh >> 5) ^ (q[18] << 5) ^ m[2]) + (xl ^ q[26] ^ q[2]);
    out[3] = ((xh >> 1) ^ (q[19] << 5) ^ m[3]) + (xl ^ q[27] ^ q[3]);
    out[4] = ((xh >> 3) ^ q[20] ^ m[4]) + (xl ^ q[28] ^ q[4]);
    out[5] = ((xh << 6) ^ (q[21] >> 6) ^ m[5]) + (xl ^ q[29] ^ q[5]);
    out[6] = ((xh >> 4) ^ (q[22] << 6) ^ m[6]) + (xl ^ q[30] ^ q[6]);
    out[7] = ((xh >> 11) ^ (q[23] << 2) ^ m[7]) + (xl ^ q[31] ^ q[7]);
    // From here on, each word also adds a finished word of the lower half, rotated by 9 to 16:
    // out[8] uses out[4] and out[12] uses out[0]. The eight assignments above must therefore come
    // first.
    out[8] = Rotl(out[4], 9) + (xh ^ q[24] ^ m[8]) + ((xl << 8) ^ q[23] ^ q[8]);
    out[9] = Rotl(out[5], 10) + (xh ^ q[25] ^ m[9]) + ((xl >> 6) ^ q[16] ^ q[9]);
    out[10] = Rotl(out[6], 11) + (xh ^ q[26] ^ m[10]) + ((xl << 6) ^ q[17] ^ q[10]);
    out[11] = Rotl(out[7], 12) + (xh ^ q[27] ^ m[11]) + ((xl << 4) ^ q[18] ^ q[11]);
    out[12] = Rotl(out[0], 13) + (xh ^ q[28] ^ m[12]) + ((xl >> 3) ^ q[19] ^ q[12]);
    out[13] = Rotl(out[1], 14) + (xh ^ q[29] ^ m[13]) + ((xl >> 4) ^ q[20] ^ q[13]);
    out[14] = Rotl(out[2], 15) + (xh ^ q[30] ^ m[14]) + ((xl >> 7) ^ q[21] ^ q[14]);
    out[15] = Rotl(out[3], 16) + (xh ^ q[31] ^ m[15]) + ((xl >> 2) ^ q[22] ^ q[15]);
}

// Buffers the bytes and compresses each block as soon as it fills. The chaining value
// ping-pongs between the context and a stack array; it is copied back at most once.
template <typename Word, typename Ctx>
void Absorb(Ctx* sc, const unsigned char* data, size_t len)
{
    constexpr size_t kBlock = sizeof(sc->buf);
    // The whole input is counted at once, in bits and modulo 2^64, so bytes still waiting in buf
    // are already included when Final reads the total.
    sc->bitCount += static_cast<uint64_t>(len) << 3;
    Word spare[16];
    Word* cur = sc->H;
    Word* next = spare;
    size_t ptr = sc->ptr;
    while (len > 0) {
        // Takes what the block still lacks, or all that is left if that is less. With 64-byte
        // blocks, ptr = 10 and len = 60, the passes copy 54 and 6 bytes.
        size_t clen = kBlock - ptr;
        if (clen > len) clen = len;
        std::memcpy(sc->buf + ptr, data, clen);
        ptr += clen;
        data += clen;
        len -= clen;
        if (ptr == kBlock) {
            Compress(sc->buf, cur, next);
            // The fresh result becomes the input of the next block, and the old array is free to
            // be overwritten.
            std::swap(cur, next);
            ptr = 0;
        }
    }
    // After an odd number of blocks the result lies in spare and would be lost on return; after an
    // even number it is already in sc->H.
    if (cur != sc->H) std::memcpy(sc->H, cur, sizeof(spare));
    sc->ptr = ptr;
}

// Appends the n top bits of ub, pads with the length, compresses, runs the closing
// compression under the constant chaining value and writes its last d words.
template <typename Word, typename Ctx>
void Final(Ctx* sc, unsigned ub, unsigned n, void* dst, size_t d)
{
    using T = Traits<Word>;
    constexpr size_t kBlock = sizeof(sc->buf);
    constexpr size_t kW = sizeof(Word);
    unsigned char* buf = sc->buf;
    size_t ptr = sc->ptr;
    const unsigned z = 0x80u >> n;
    // Absorb leaves ptr below kBlock, so there is room for this byte. With n = 2 and ub = 0xFF, z
    // is 0x20 and the byte is 0xE0: two message bits, then the 1 bit. With n = 0 it is 0x80.
    buf[ptr++] = static_cast<unsigned char>(((ub & -z) | z) & 0xFF);

    Word h1[16], h2[16];
    const Word* h = sc->H;
    // ptr now counts the byte with the 1 bit as well. With 64-byte blocks, 55 buffered bytes give
    // 56 and the length still fits; 56 give 57 and do not.
    if (ptr > kBlock - 8) {
        // No room left for the length: it goes into a block of its own.
        std::memset(buf + ptr, 0, kBlock - ptr);
        // h1 becomes the chaining value here, which is why the next compression writes to h2.
        Compress(buf, h, h1);
        h = h1;
        ptr = 0;
    }
    // Clears nothing when ptr is exactly kBlock - 8.
    std::memset(buf + ptr, 0, kBlock - 8 - ptr);
    // bitCount covers whole bytes only, so the n extra bits are added here. The field is 64 bits
    // wide for both word types.
    WriteLE64(buf + kBlock - 8, sc->bitCount + n);
    Compress(buf, h, h2);

    // The chaining value replaces the padded block in buf, which it fills with sixteen words. h1
    // is no longer needed as input, so it can take the result.
    for (size_t i = 0; i < 16; ++i) T::Store(buf + i * kW, h2[i]);
    Compress(buf, T::kFinal, h1);

    unsigned char* out = static_cast<unsigned char*>(dst);
    // With d = 7 these are words 9 to 15, with d = 6 words 10 to 15.
    for (size_t i = 0; i < d; ++i) T::Store(out + i * kW, h1[16 - d + i]);
}

// Word follows from the table passed in, and the copy length from sc->H, so the table must have
// the same word type and length as H.
template <typename Word, typename Ctx>
void Init(Ctx* sc, const Word* iv)
{
    std::memcpy(sc->H, iv, sizeof(sc->H));
    sc->ptr = 0;
    sc->bitCount = 0;
}

void BmwSmallAbsorb(BmwSmallContext* sc, const void* data, size_t len)
{
    Absorb<uint32_t>(sc, static_cast<const unsigned char*>(data), len);
}

void BmwBigAbsorb(BmwBigContext* sc, const void* data, size_t len)
{
    Absorb<uint64_t>(sc, static_cast<const unsigned char*>(data), len);
}

} // namespace

void Bmw224Init(BmwSmallContext* ctx) { Init(ctx, kIv224); }
void Bmw224Update(BmwSmallContext* ctx, const void* data, size_t len) { BmwSmallAbsorb(ctx, data, len); }
// With no extra bits, Final appends the bare 0x80 byte.
void Bmw224Close(BmwSmallContext* ctx, void* dst) { Bmw224AddBitsAndClose(ctx, 0, 0, dst); }
void Bmw224AddBitsAndClose(BmwSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    // Seven 32-bit words make a digest of 28 bytes.
    Final<uint32_t>(ctx, ub, n, dst, 7);
    // Final changes buf but leaves H, ptr and bitCount as they were; without this reset the next
    // message would continue the old one.
    Bmw224Init(ctx);
}

void Bmw256Init(BmwSmallContext* ctx) { Init(ctx, kIv256); }
void Bmw256Update(BmwSmallContext* ctx, const void* data, size_t len) { BmwSmallAbsorb(ctx, data, len); }
void Bmw256Close(BmwSmallContext* ctx, void* dst) { Bmw256AddBitsAndClose(ctx, 0, 0, dst); }
void Bmw256AddBitsAndClose(BmwSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    Final<uint32_t>(ctx, ub, n, dst, 8);
    Bmw256Init(ctx);
}

void Bmw384Init(BmwBigContext* ctx) { Init(ctx, kIv384); }
void Bmw384Update(BmwBigContext* ctx, const void* data, size_t len) { BmwBigAbsorb(ctx, data, len); }
void Bmw384Close(BmwBigContext* ctx, void* dst) { Bmw384AddBitsAndClose(ctx, 0, 0, dst); }
void Bmw384AddBitsAndClose(BmwBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    // Six 64-bit words make 48 bytes.
    Final<uint64_t>(ctx, ub, n, dst, 6);
    Bmw384Init(ctx);
}

void Bmw512Init(BmwBigContext* ctx) { Init(ctx, kIv512); }
void Bmw512Update(BmwBigContext* ctx, const void* data, size_t len) { BmwBigAbsorb(ctx, data, len); }
void Bmw512Close(BmwBigContext* ctx, void* dst) { Bmw512AddBitsAndClose(ctx, 0, 0, dst); }
void Bmw512AddBitsAndClose(BmwBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    // Eight 64-bit words, the upper half of the result, make 64 bytes.
    Final<uint64_t>(ctx, ub, n, dst, 8);
    Bmw512Init(ctx);
}
