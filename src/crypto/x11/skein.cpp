/*
 * Computes Skein digests by chaining one block step, Ubi, over the message. Absorb buffers input
 * and compresses a block only once more bytes follow it, because the last block needs the Final
 * flag. Final adds any bit padding, compresses the kept block and runs one output block to form
 * the digest. Both derive the tweak words, which carry position and flags, from the block count in
 * the context, so Reset has to come before the first Absorb and after Final.
 */
#include "crypto/x11/skein.h"

#include "compat/endian.h"

#include <cstring>

namespace {

// The key-schedule parity constant of Skein 1.3 (earlier versions used another value).
constexpr uint64_t kC240 = 0x1BD11BDAA9FC1A22ULL;

// UBI flag values in T1 bits 55..63 (BitPad, type << 1, First, Final).
constexpr uint64_t kFirstBlock = 224;   // message, First
constexpr uint64_t kInnerBlock = 96;    // message
// First adds 128 and Final adds 256 to the type bits: 480 is 96 + 128 + 256, 352 is 96 + 256, and
// 510 is 126 + 128 + 256.
constexpr uint64_t kOnlyBlock = 480;    // message, First, Final
constexpr uint64_t kLastBlock = 352;    // message, Final
constexpr uint64_t kBitPad = 1;
constexpr uint64_t kOutputBlock = 510;  // output, First, Final

// n must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
inline uint64_t Rol(uint64_t x, unsigned n) { return (x << n) | (x >> (64 - n)); }

// The members' initial chaining values: UBI of the configuration block ("SHA3", version 1,
// output length in bits, no tree parameters) under the zero key. The tests re-derive them.
constexpr uint64_t kIV224[8] = {
    0xCCD0616248677224ULL, 0xCBA65CF3A92339EFULL, 0x8CCD69D652FF4B64ULL, 0x398AED7B3AB890B4ULL,
    0x0F59D1B1457D2BD0ULL, 0x6776FE6575D4EB3DULL, 0x99FBC70E997413E9ULL, 0x9E2CFCCFE1C41EF7ULL};
constexpr uint64_t kIV256[8] = {
    0xCCD044A12FDB3E13ULL, 0xE83590301A79A9EBULL, 0x55AEA0614F816E6FULL, 0x2A2767A4AE9B94DBULL,
    0xEC06025E74DD7683ULL, 0xE7A436CDC4746251ULL, 0xC36FBAF9393AD185ULL, 0x3EEDBA1833EDFC13ULL};
constexpr uint64_t kIV384[8] = {
    0xA3F6C6BF3A75EF5FULL, 0xB0FEF9CCFD84FAA4ULL, 0x9D77DD663D770CFEULL, 0xD798CBF3B468FDDAULL,
    0x1BC4A6668A0E4465ULL, 0x7ED7D434E5807407ULL, 0x548FC1ACD4EC44D6ULL, 0x266E17546AA18FF8ULL};
constexpr uint64_t kIV512[8] = {
    0x4903ADFF749C51CEULL, 0x0D95DE399746DF03ULL, 0x8FD1934127C79BCEULL, 0x9A255629FF352CB1ULL,
    0x5DB62599DF6CA7B0ULL, 0xEABE394CA9D5C3F4ULL, 0x991112C71A75B523ULL, 0xAE18A40B660FCC33ULL};

// UBI block step. Threefish-512 fully unrolled: the word permutation is a renaming of the
// eight state variables (it has order 4, so each group of four rounds ends where it began),
// and each subkey is formed from the nine key and three tweak words as it is injected.
inline __attribute__((always_inline)) void Ubi(uint64_t h[8], const unsigned char* block, uint64_t t0,
                                               uint64_t t1)
{
    const uint64_t m0 = ReadLE64(block), m1 = ReadLE64(block + 8), m2 = ReadLE64(block + 16),
                   m3 = ReadLE64(block + 24), m4 = ReadLE64(block + 32), m5 = ReadLE64(block + 40),
                   m6 = ReadLE64(block + 48), m7 = ReadLE64(block + 56);
    // The ninth word makes the XOR of all nine equal kC240; h is copied here because it is
    // overwritten at the end.
    const uint64_t k[9] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
                           kC240 ^ h[0] ^ h[1] ^ h[2] ^ h[3] ^ h[4] ^ h[5] ^ h[6] ^ h[7]};
    const uint64_t t[3] = {t0, t1, t0 ^ t1};
    uint64_t p0 = m0, p1 = m1, p2 = m2, p3 = m3, p4 = m4, p5 = m5, p6 = m6, p7 = m7;

// Subkey s starts s words further round the key. For s = 10, p0 gets k[1], p5 gets k[6] + t[1], p6
// gets k[7] + t[2] and p7 gets k[8] + 10. Adding s keeps subkeys 0, 9 and 18 apart, where both
// index cycles repeat.
#define SKEIN_INJECT(s)                                   \
    p0 += k[((s) + 0) % 9];                               \
    p1 += k[((s) + 1) % 9];                               \
    p2 += k[((s) + 2) % 9];                               \
    p3 += k[((s) + 3) % 9];                               \
    p4 += k[((s) + 4) % 9];                               \
    p5 += k[((s) + 5) % 9] + t[(s) % 3];                  \
    p6 += k[((s) + 6) % 9] + t[((s) + 1) % 3];            \
    p7 += k[((s) + 7) % 9] + static_cast<uint64_t>(s)
// The XOR must use the already updated a, so the two statements cannot be swapped.
#define SKEIN_MIX(a, b, r) \
    a += b;                \
    b = Rol(b, r) ^ a
// Each row is one round on four disjoint pairs; over the four rows every even word meets every odd
// word once.
#define SKEIN_4ROUNDS(r00, r01, r02, r03, r10, r11, r12, r13, r20, r21, r22, r23, r30, r31, r32, r33) \
    SKEIN_MIX(p0, p1, r00); SKEIN_MIX(p2, p3, r01); SKEIN_MIX(p4, p5, r02); SKEIN_MIX(p6, p7, r03);     \
    SKEIN_MIX(p2, p1, r10); SKEIN_MIX(p4, p7, r11); SKEIN_MIX(p6, p5, r12); SKEIN_MIX(p0, p3, r13);     \
    SKEIN_MIX(p4, p1, r20); SKEIN_MIX(p6, p3, r21); SKEIN_MIX(p0, p5, r22); SKEIN_MIX(p2, p7, r23);     \
    SKEIN_MIX(p6, p1, r30); SKEIN_MIX(p0, p7, r31); SKEIN_MIX(p2, p5, r32); SKEIN_MIX(p4, p3, r33)
#define SKEIN_8ROUNDS(s)                                                         \
    SKEIN_INJECT(s);                                                             \
    SKEIN_4ROUNDS(46, 36, 19, 37, 33, 27, 14, 42, 17, 49, 36, 39, 44, 9, 54, 56); \
    SKEIN_INJECT((s) + 1);                                                       \
    SKEIN_4ROUNDS(39, 30, 34, 24, 13, 50, 10, 17, 25, 29, 39, 43, 8, 35, 56, 22)

    // s steps by 2 because each call injects subkeys s and s + 1: nine calls give 72 rounds.
    SKEIN_8ROUNDS(0);
    SKEIN_8ROUNDS(2);
    SKEIN_8ROUNDS(4);
    SKEIN_8ROUNDS(6);
    SKEIN_8ROUNDS(8);
    SKEIN_8ROUNDS(10);
    SKEIN_8ROUNDS(12);
    SKEIN_8ROUNDS(14);
    SKEIN_8ROUNDS(16);
    SKEIN_INJECT(18);

#undef SKEIN_8ROUNDS
#undef SKEIN_4ROUNDS
#undef SKEIN_MIX
#undef SKEIN_INJECT

    // XORing the plaintext back in keeps the step from being undone by simply decrypting the
    // block.
    h[0] = p0 ^ m0;
    h[1] = p1 ^ m1;
    h[2] = p2 ^ m2;
    h[3] = p3 ^ m3;
    h[4] = p4 ^ m4;
    h[5] = p5 ^ m5;
    h[6] = p6 ^ m6;
    h[7] = p7 ^ m7;
}

// The byte position is bcount * 64. The shift by 6 for t0 loses the top six bits of bcount, so
// they go here: bcount = 2^58 gives t0 = 0 and a low part of 1. They stay below bit 55, clear of
// the flags.
inline uint64_t Tweak1(uint64_t bcount, uint64_t flags) { return (bcount >> 58) + (flags << 55); }

inline void Reset(SkeinContext* ctx, const uint64_t iv[8])
{
    std::memcpy(ctx->h, iv, sizeof(ctx->h));
    ctx->ptr = 0;
    ctx->bcount = 0;
}

// With 60 bytes pending and 70 arriving, 4 fill the buffer and it is compressed, 64 go straight
// from the input and 2 are kept, leaving bcount 2 higher. With 64 pending, fill is 0 and the
// buffer is simply compressed.
void Absorb(SkeinContext* ctx, const unsigned char* p, size_t len)
{
    size_t ptr = ctx->ptr;
    if (len <= 64 - ptr) {
        // A buffer that becomes exactly full may hold the final block: keep it.
        std::memcpy(ctx->buf + ptr, p, len);
        ctx->ptr = ptr + len;
        return;
    }
    uint64_t h[8];
    std::memcpy(h, ctx->h, sizeof(h));
    uint64_t bcount = ctx->bcount;
    if (ptr != 0) {
        const size_t fill = 64 - ptr;
        std::memcpy(ctx->buf + ptr, p, fill);
        p += fill;
        len -= fill;
        // Counted before the call, as the tweak position includes the block itself: the first
        // block has position 64.
        ++bcount;
        Ubi(h, ctx->buf, bcount << 6, Tweak1(bcount, bcount == 1 ? kFirstBlock : kInnerBlock));
    }
    // Blocks that are surely not the last go straight from the caller's bytes.
    while (len > 64) {
        ++bcount;
        Ubi(h, p, bcount << 6, Tweak1(bcount, bcount == 1 ? kFirstBlock : kInnerBlock));
        p += 64;
        len -= 64;
    }
    // len is 1 to 64 here, so ptr never returns to 0 once a byte has arrived.
    std::memcpy(ctx->buf, p, len);
    ctx->ptr = len;
    std::memcpy(ctx->h, h, sizeof(h));
    ctx->bcount = bcount;
}

void Final(SkeinContext* ctx, unsigned ub, unsigned n, unsigned char* out, size_t out_len)
{
    if (n != 0) {
        // The n top bits of ub, one 1 bit, zero bits: the bit padding of Skein.
        const unsigned z = 0x80u >> n;
        // For n = 3 and ub = 0xBF, z is 0x10, the mask keeps 0xB0 and the byte is 0xB0: bits 101,
        // the 1 bit, then zeros.
        const unsigned char last = static_cast<unsigned char>((ub & (0u - z)) | z);
        // This may compress a full buffer, so ptr and bcount are read only afterwards.
        Absorb(ctx, &last, 1);
    }
    const size_t ptr = ctx->ptr;
    std::memset(ctx->buf + ptr, 0, 64 - ptr);
    const uint64_t bcount = ctx->bcount;
    const uint64_t flags = (bcount == 0 ? kOnlyBlock : kLastBlock) + (n != 0 ? kBitPad : 0);
    // The position leaves out the zero fill: an 80-byte message ends with bcount 1, ptr 16 and
    // position 80. An empty message still compresses one zero block, at position 0.
    Ubi(ctx->h, ctx->buf, (bcount << 6) + ptr, Tweak1(bcount, flags));

    // Output stage: counter 0 as the only output block.
    std::memset(ctx->buf, 0, 64);
    // Position 8 is the length of the 64-bit counter; the chaining value serves as the key.
    Ubi(ctx->h, ctx->buf, 8, Tweak1(0, kOutputBlock));
    for (unsigned i = 0; i < 8; ++i) WriteLE64(ctx->buf + 8 * i, ctx->h[i]);
    std::memcpy(out, ctx->buf, out_len);
}

} // namespace

void SkeinAbsorb(SkeinContext* ctx, const void* data, size_t len)
{
    Absorb(ctx, static_cast<const unsigned char*>(data), len);
}

void SkeinFinal(SkeinContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_len)
{
    Final(ctx, ub, n, static_cast<unsigned char*>(dst), out_len);
}

void SkeinUbiBlock(uint64_t h[8], const unsigned char block[64], uint64_t t0, uint64_t t1)
{
    Ubi(h, block, t0, t1);
}

// Final leaves h, ptr and bcount used up, hence the Reset after it. BITS / 8 cuts the 64-byte
// output, to 48 bytes for 384.
#define SKEIN_MEMBER(BITS)                                                                  \
    void Skein##BITS##Init(SkeinContext* ctx) { Reset(ctx, kIV##BITS); }                    \
    void Skein##BITS##Update(SkeinContext* ctx, const void* data, size_t len)               \
    {                                                                                       \
        Absorb(ctx, static_cast<const unsigned char*>(data), len);                          \
    }                                                                                       \
    void Skein##BITS##Close(SkeinContext* ctx, void* dst)                                   \
    {                                                                                       \
        Final(ctx, 0, 0, static_cast<unsigned char*>(dst), BITS / 8);                       \
        Reset(ctx, kIV##BITS);                                                              \
    }                                                                                       \
    void Skein##BITS##AddBitsAndClose(SkeinContext* ctx, unsigned ub, unsigned n, void* dst) \
    {                                                                                       \
        Final(ctx, ub, n, static_cast<unsigned char*>(dst), BITS / 8);                      \
        Reset(ctx, kIV##BITS);                                                              \
    }

SKEIN_MEMBER(224)
SKEIN_MEMBER(256)
SKEIN_MEMBER(384)
SKEIN_MEMBER(512)

#undef SKEIN_MEMBER
