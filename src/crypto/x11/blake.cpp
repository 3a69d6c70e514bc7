/*
 * Computes the BLAKE-224, BLAKE-256, BLAKE-384 and BLAKE-512 digests from one set of templates
 * over the word type, so a change in Absorb, Compress or Final reaches all four. The Update
 * wrappers pass bytes to Absorb, which fills the context buffer and hands each full block to
 * Compress; that runs the rounds and folds the state into the chaining value. Final sends its
 * padding through Absorb too, so it first sets the counter back by what Absorb will add. Init must
 * come before the first Update.
 */
#include "crypto/x11/blake.h"

#include "compat/endian.h"

#include <cstring>
#include <utility>

namespace {

// The initial values are those of the SHA-2 hashes of the same widths.
constexpr uint32_t kIv224[8] = {
    0xC1059ED8, 0x367CD507, 0x3070DD17, 0xF70E5939, 0xFFC00B31, 0x68581511, 0x64F98FA7, 0xBEFA4FA4,
};
// Each word is the high half of the kIv512 word at the same index: 0x6A09E667 here,
// 0x6A09E667F3BCC908 there.
constexpr uint32_t kIv256[8] = {
    0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19,
};
// The low halves are the kIv224 words in the same order: 0xCBBB9D5DC1059ED8 ends in 0xC1059ED8.
constexpr uint64_t kIv384[8] = {
    0xCBBB9D5DC1059ED8, 0x629A292A367CD507, 0x9159015A3070DD17, 0x152FECD8F70E5939,
    0x67332667FFC00B31, 0x8EB44A8768581511, 0xDB0C2E0D64F98FA7, 0x47B5481DBEFA4FA4,
};
constexpr uint64_t kIv512[8] = {
    0x6A09E667F3BCC908, 0xBB67AE8584CAA73B, 0x3C6EF372FE94F82B, 0xA54FF53A5F1D36F1,
    0x510E527FADE682D1, 0x9B05688C2B3E6C1F, 0x1F83D9ABFB41BD6B, 0x5BE0CD19137E2179,
};
// The salt still takes part in the formulas of Compress; being zero, it changes nothing under XOR.
constexpr uint32_t kZeroSalt32[4] = {0, 0, 0, 0};
constexpr uint64_t kZeroSalt64[4] = {0, 0, 0, 0};

// The ten message permutations. Only read at compile time: every round is instantiated with
// its own indices, so message words and constants are addressed directly.
constexpr unsigned char kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// Only the two specialisations are defined, so using the templates with another word type fails to
// compile.
template <typename Word>
struct Traits;

template <>
struct Traits<uint32_t> {
    // Has to be a compile-time constant, as it sizes the index sequence that unrolls the rounds.
    // Rounds 10 to 13 use rows 0 to 3 of kSigma again.
    static constexpr int kRounds = 14;
    // Right rotations, in the order G applies them.
    static constexpr int kRot[4] = {16, 12, 8, 7};
    static constexpr const uint32_t* kC = blake_detail::kSmallConstants;
    // Big-endian order serves the message words, the length field and the digest alike.
    static uint32_t Load(const unsigned char* p) { return ReadBE32(p); }
    static void Store(unsigned char* p, uint32_t v) { WriteBE32(p, v); }
};

template <>
struct Traits<uint64_t> {
    static constexpr int kRounds = 16;
    static constexpr int kRot[4] = {32, 25, 16, 11};
    static constexpr const uint64_t* kC = blake_detail::kBigConstants;
    static uint64_t Load(const unsigned char* p) { return ReadBE64(p); }
    static void Store(unsigned char* p, uint64_t v) { WriteBE64(p, v); }
};

// k must lie strictly between 0 and the word width; at 0 the left shift would be by the full
// width, which is undefined. The kRot amounts keep to this.
template <typename Word>
constexpr Word Rotr(Word x, int k)
{
    return static_cast<Word>((x >> k) | (x << (sizeof(Word) * 8 - k)));
}

// G on (a, b, c, d) with the message/constant indices X = sigma(2i), Y = sigma(2i+1).
template <typename Word, int X, int Y>
__attribute__((always_inline)) inline void G(Word& a, Word& b, Word& c, Word& d, const Word* m)
{
    using T = Traits<Word>;
    // The indices cross over: this half mixes m[X] with constant Y, the second half m[Y] with
    // constant X. The first call of round 0 thus adds m[0] ^ c1, then m[1] ^ c0.
    a += b + (m[X] ^ T::kC[Y]);
    d = Rotr(static_cast<Word>(d ^ a), T::kRot[0]);
    c += d;
    b = Rotr(static_cast<Word>(b ^ c), T::kRot[1]);
    a += b + (m[Y] ^ T::kC[X]);
    d = Rotr(static_cast<Word>(d ^ a), T::kRot[2]);
    c += d;
    b = Rotr(static_cast<Word>(b ^ c), T::kRot[3]);
}

template <typename Word, int R>
__attribute__((always_inline)) inline void Round(Word* v, const Word* m)
{
    // The entries become template arguments of G, so the row pointer must be constexpr.
    constexpr const unsigned char* s = kSigma[R % 10];
    // Columns of the 4x4 state. The four calls touch disjoint words, but all of them must be done
    // before the diagonals start.
    G<Word, s[0], s[1]>(v[0], v[4], v[8], v[12], m);
    G<Word, s[2], s[3]>(v[1], v[5], v[9], v[13], m);
    G<Word, s[4], s[5]>(v[2], v[6], v[10], v[14], m);
    G<Word, s[6], s[7]>(v[3], v[7], v[11], v[15], m);
    // Diagonals: each row is taken one column further on, wrapping at the fourth.
    G<Word, s[8], s[9]>(v[0], v[5], v[10], v[15], m);
    G<Word, s[10], s[11]>(v[1], v[6], v[11], v[12], m);
    G<Word, s[12], s[13]>(v[2], v[7], v[8], v[13], m);
    G<Word, s[14], s[15]>(v[3], v[4], v[9], v[14], m);
}

// The comma fold evaluates left to right, which keeps the rounds in ascending order.
template <typename Word, size_t... R>
__attribute__((always_inline)) inline void Rounds(Word* v, const Word* m, std::index_sequence<R...>)
{
    (Round<Word, static_cast<int>(R)>(v, m), ...);
}

// One block; (t0, t1) is the counter including this block.
template <typename Word>
__attribute__((always_inline)) inline void Compress(Word* h, const Word* s, Word t0, Word t1,
                                                    const unsigned char* block)
{
    using T = Traits<Word>;
    Word m[16];
    for (int i = 0; i < 16; ++i) m[i] = T::Load(block + i * sizeof(Word));
    // The low counter word enters v[12] and v[13], the high one v[14] and v[15].
    Word v[16] = {
        h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
        static_cast<Word>(s[0] ^ T::kC[0]), static_cast<Word>(s[1] ^ T::kC[1]),
        static_cast<Word>(s[2] ^ T::kC[2]), static_cast<Word>(s[3] ^ T::kC[3]),
        static_cast<Word>(t0 ^ T::kC[4]), static_cast<Word>(t0 ^ T::kC[5]),
        static_cast<Word>(t1 ^ T::kC[6]), static_cast<Word>(t1 ^ T::kC[7]),
    };
    Rounds(v, m, std::make_index_sequence<T::kRounds>{});
    // Folds both halves of the state into the old chaining value; i % 4 uses each salt word twice.
    for (int i = 0; i < 8; ++i) h[i] ^= s[i % 4] ^ v[i] ^ v[i + 8];
}

// Buffers the bytes and compresses each block as soon as it fills. Chaining value, salt and
// counter stay in locals over the whole run of blocks.
template <typename Word, typename Ctx>
void Absorb(Ctx* sc, const unsigned char* data, size_t len)
{
    constexpr size_t kBlock = sizeof(sc->buf);
    constexpr Word kBlockBits = static_cast<Word>(kBlock * 8);
    size_t ptr = sc->ptr;
    // Input that does not fill the block is only copied. An exact fit goes on to the loop, so ptr
    // is never left at kBlock. With len 0, data is not read.
    if (len < kBlock - ptr) {
        if (len != 0) std::memcpy(sc->buf + ptr, data, len);
        sc->ptr = ptr + len;
        return;
    }
    Word h[8], s[4];
    std::memcpy(h, sc->H, sizeof(h));
    std::memcpy(s, sc->S, sizeof(s));
    Word t0 = sc->T0, t1 = sc->T1;
    // With 64-byte blocks, ptr = 60 and len = 70, the passes copy 4, 64 and 2 bytes, compress
    // twice and leave ptr = 2.
    while (len > 0) {
        size_t clen = kBlock - ptr;
        if (clen > len) clen = len;
        std::memcpy(sc->buf + ptr, data, clen);
        ptr += clen;
        data += clen;
        len -= clen;
        if (ptr == kBlock) {
            // The counter must include this block before Compress sees it. A sum below the amount
            // added means the low word wrapped; Final depends on this carry to undo its presets.
            t0 += kBlockBits;
            if (t0 < kBlockBits) ++t1;
            Compress(h, s, t0, t1, sc->buf);
            ptr = 0;
        }
    }
    std::memcpy(sc->H, h, sizeof(h));
    sc->T0 = t0;
    sc->T1 = t1;
    sc->ptr = ptr;
}

// Appends the n top bits of ub, pads and writes the first d words of the chaining value.
// final_bit is the bit in front of the length: 1 for the full-width members (256, 512),
// 0 for the truncated ones (224, 384).
template <typename Word, typename Ctx>
void Final(Ctx* sc, unsigned ub, unsigned n, void* dst, size_t d, bool final_bit)
{
    constexpr size_t kBlock = sizeof(sc->buf);
    constexpr size_t kW = sizeof(Word);
    constexpr Word kBlockBits = static_cast<Word>(kBlock * 8);
    // Room in one block for the message bits, the 1 bit, the final bit and the length.
    constexpr unsigned kOneBlockMaxBits = kBlock * 8 - 2 - 16 * kW;
    // The final bit is the last bit before the length field of two words.
    constexpr size_t kFinalBitByte = kBlock - 2 * kW - 1;
    using T = Traits<Word>;

    // Only u[ptr] onwards is filled and passed on, since the bytes before it are already in
    // sc->buf.
    unsigned char u[kBlock];
    const size_t ptr = sc->ptr;
    const unsigned bit_len = static_cast<unsigned>(ptr << 3) + n;
    // z is the 1 bit that follows the message bits, and -z masks off what lies below it. With n =
    // 3 and ub = 0xA5, z is 0x10 and the byte becomes 0xB0; with n = 0 it is 0x80.
    const unsigned z = 0x80u >> n;
    u[ptr] = static_cast<unsigned char>(((ub & -z) | z) & 0xFF);
    // Read before the presets below change the counter. T0 is a multiple of the block's bits and
    // bit_len is less than one block, so the sum cannot carry into T1.
    const Word tl = static_cast<Word>(sc->T0 + bit_len);
    const Word th = sc->T1;

    // The compression adds a block's worth of bits first: preset the counter so that it
    // then equals the message length, or 0 for a block holding no message bit.
    if (ptr == 0 && n == 0) {
        sc->T0 = static_cast<Word>(0) - kBlockBits;
        sc->T1 = ~static_cast<Word>(0);
    } else if (sc->T0 == 0) {
        // The subtraction borrows from T1, and the carry in Absorb gives it back. With 3 bytes in
        // the first 64-byte block, T0 becomes 2^32 - 488 and ends at 24.
        sc->T0 = static_cast<Word>(static_cast<Word>(0) - kBlockBits + bit_len);
        sc->T1 -= 1;
    } else {
        // T0 holds at least one block here, so nothing is borrowed: 512 with bit_len 24 becomes
        // 24, and Absorb makes it 536.
        sc->T0 -= kBlockBits - bit_len;
    }

    auto put_length = [&]() {
        T::Store(u + kBlock - 2 * kW, th);
        T::Store(u + kBlock - kW, tl);
    };
    // The limit is 446 bits for 64-byte blocks. With 55 bytes buffered and n = 0, byte 55 holds
    // both the 0x80 and the final bit, hence the OR below; with n = 7 the count is 447 and a
    // second block is needed.
    if (bit_len <= kOneBlockMaxBits) {
        std::memset(u + ptr + 1, 0, kFinalBitByte - ptr);
        if (final_bit) u[kFinalBitByte] |= 0x01;
        put_length();
        Absorb<Word>(sc, u + ptr, kBlock - ptr);
    } else {
        std::memset(u + ptr + 1, 0, kBlock - ptr - 1);
        Absorb<Word>(sc, u + ptr, kBlock - ptr);
        // The second block holds padding only, so its counter must come out as 0. The length field
        // still carries the full count from tl and th.
        sc->T0 = static_cast<Word>(0) - kBlockBits;
        sc->T1 = ~static_cast<Word>(0);
        std::memset(u, 0, kFinalBitByte);
        u[kFinalBitByte] = final_bit ? 0x01 : 0x00;
        put_length();
        Absorb<Word>(sc, u, kBlock);
    }
    unsigned char* out = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < d; ++i) T::Store(out + i * kW, sc->H[i]);
}

void BlakeSmallInit(BlakeSmallContext* sc, const uint32_t* iv)
{
    // buf is not cleared; ptr = 0 marks its bytes as stale.
    std::memcpy(sc->H, iv, sizeof(sc->H));
    std::memcpy(sc->S, kZeroSalt32, sizeof(sc->S));
    sc->T0 = sc->T1 = 0;
    sc->ptr = 0;
}

void BlakeBigInit(BlakeBigContext* sc, const uint64_t* iv)
{
    std::memcpy(sc->H, iv, sizeof(sc->H));
    std::memcpy(sc->S, kZeroSalt64, sizeof(sc->S));
    sc->T0 = sc->T1 = 0;
    sc->ptr = 0;
}

void BlakeSmallAbsorb(BlakeSmallContext* sc, const void* data, size_t len)
{
    Absorb<uint32_t>(sc, static_cast<const unsigned char*>(data), len);
}

void BlakeBigAbsorb(BlakeBigContext* sc, const void* data, size_t len)
{
    Absorb<uint64_t>(sc, static_cast<const unsigned char*>(data), len);
}

} // namespace

void Blake224Init(BlakeSmallContext* ctx) { BlakeSmallInit(ctx, kIv224); }
void Blake224Update(BlakeSmallContext* ctx, const void* data, size_t len) { BlakeSmallAbsorb(ctx, data, len); }
void Blake224Close(BlakeSmallContext* ctx, void* dst) { Blake224AddBitsAndClose(ctx, 0, 0, dst); }
void Blake224AddBitsAndClose(BlakeSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    // Seven of the eight words make the 28 bytes.
    Final<uint32_t>(ctx, ub, n, dst, 7, false);
    // Final leaves the digest state and a changed counter in ctx, so the next message needs this
    // reset.
    Blake224Init(ctx);
}

void Blake256Init(BlakeSmallContext* ctx) { BlakeSmallInit(ctx, kIv256); }
void Blake256Update(BlakeSmallContext* ctx, const void* data, size_t len) { BlakeSmallAbsorb(ctx, data, len); }
void Blake256Close(BlakeSmallContext* ctx, void* dst) { Blake256AddBitsAndClose(ctx, 0, 0, dst); }
void Blake256AddBitsAndClose(BlakeSmallContext* ctx, unsigned ub, unsigned n, void* dst)
{
    Final<uint32_t>(ctx, ub, n, dst, 8, true);
    Blake256Init(ctx);
}

void Blake384Init(BlakeBigContext* ctx) { BlakeBigInit(ctx, kIv384); }
void Blake384Update(BlakeBigContext* ctx, const void* data, size_t len) { BlakeBigAbsorb(ctx, data, len); }
void Blake384Close(BlakeBigContext* ctx, void* dst) { Blake384AddBitsAndClose(ctx, 0, 0, dst); }
void Blake384AddBitsAndClose(BlakeBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    // Six 64-bit words make the 48 bytes; the last two chaining words are dropped.
    Final<uint64_t>(ctx, ub, n, dst, 6, false);
    Blake384Init(ctx);
}

void Blake512Init(BlakeBigContext* ctx) { BlakeBigInit(ctx, kIv512); }
void Blake512Update(BlakeBigContext* ctx, const void* data, size_t len) { BlakeBigAbsorb(ctx, data, len); }
void Blake512Close(BlakeBigContext* ctx, void* dst) { Blake512AddBitsAndClose(ctx, 0, 0, dst); }
void Blake512AddBitsAndClose(BlakeBigContext* ctx, unsigned ub, unsigned n, void* dst)
{
    Final<uint64_t>(ctx, ub, n, dst, 8, true);
    Blake512Init(ctx);
}
