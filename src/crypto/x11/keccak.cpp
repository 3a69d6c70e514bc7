/*
 * Computes Keccak digests of 224, 256, 384 and 512 bits as a sponge over a 25-lane state. Input
 * gathers in the context's buffer or is read straight from the caller; each full block of rate
 * bytes is XORed into the state and followed by the 24-round permutation. Closing pads the last
 * block, permutes, reads the digest from the first lanes and resets the context for the next
 * message. Six lanes are stored inverted throughout, so the reset, the round function and the
 * digest output must agree on the same set. The rate is passed to each step as an argument, and
 * one message must use the same rate from start to close.
 */
#include "crypto/x11/keccak.h"

#include "compat/endian.h"

#include <cstring>

namespace {

// The round constants RC[0..23]: bit 2^j - 1 of RC[i] is output bit j + 7i of the
// LFSR x^8 + x^6 + x^5 + x^4 + 1. Derived at compile time so no digit can be mistyped.
constexpr bool LfsrBit(unsigned t)
{
    // Starts at 1 and steps the register t times, so t = 0 gives 1 and t = 1 to 7 give 0, the
    // single bit still moving up. The sequence repeats after 255 steps, hence the modulo; the
    // largest t used here is 6 + 7 * 23 = 167.
    unsigned r = 1;
    for (unsigned i = 0; i < t % 255; ++i) {
        r <<= 1;
        // 0x171 is the polynomial with its x^8 term, so the XOR also clears bit 8 and r is back
        // below 0x100 before the next shift. At t = 8, 0x100 becomes 0x71, whose low bit is 1.
        if (r & 0x100) r ^= 0x171;
    }
    return r & 1;
}

struct RoundConstants {
    uint64_t v[24];
    // Value-initialising v gives every element a value before the body runs, which constexpr
    // constructors need before C++20.
    constexpr RoundConstants() : v()
    {
        for (unsigned i = 0; i < 24; ++i) {
            uint64_t rc = 0;
            for (unsigned j = 0; j < 7; ++j) {
                // Bit positions for j = 0 to 6 are 0, 1, 3, 7, 15, 31 and 63, so the shifted one
                // must be 64 bits wide. For i = 1 the register yields 1 at t = 8, 10 and 11, that
                // is j = 1, 3 and 4, which sets bits 1, 7 and 15: 0x8082.
                if (LfsrBit(j + 7 * i)) rc |= uint64_t{1} << ((1u << j) - 1);
            }
            v[i] = rc;
        }
    }
};

constexpr RoundConstants kRC;
// The first two and the last constant are checked during compilation, so a slip in the register or
// in the bit positions stops the build instead of changing digests.
static_assert(kRC.v[0] == 0x0000000000000001ULL && kRC.v[1] == 0x0000000000008082ULL &&
                  kRC.v[23] == 0x8000000080008008ULL,
              "Keccak round constants");

// Lanes kept complemented between operations: (1,0) (2,0) (3,1) (2,2) (2,3) (0,4).
constexpr uint64_t kComplemented = (1u << 1) | (1u << 2) | (1u << 8) | (1u << 12) | (1u << 17) | (1u << 20);

// Rotates left for n from 0 to 63. The mask turns the right shift for n = 0 into a shift by 0
// instead of 64, which would be undefined; the result is then x | x = x.
inline uint64_t Rol(uint64_t x, unsigned n) { return (x << n) | (x >> ((64 - n) & 63)); }

// One round from the lanes A.. into the lanes E.., on the complemented representation:
// theta, rho and pi on the stored lanes, chi with the AND/OR/NOT mix that maps the
// complement pattern reaching it back to the stored pattern (five NOTs), then iota.
#define KECCAK_ROUND(A, E, rc)                                                              \
    do {                                                                                    \
        const uint64_t Ca = A##ba ^ A##ga ^ A##ka ^ A##ma ^ A##sa;                          \
        const uint64_t Ce = A##be ^ A##ge ^ A##ke ^ A##me ^ A##se;                          \
        const uint64_t Ci = A##bi ^ A##gi ^ A##ki ^ A##mi ^ A##si;                          \
        const uint64_t Co = A##bo ^ A##go ^ A##ko ^ A##mo ^ A##so;                          \
        const uint64_t Cu = A##bu ^ A##gu ^ A##ku ^ A##mu ^ A##su;                          \
        const uint64_t Da = Cu ^ Rol(Ce, 1);                                                \
        const uint64_t De = Ca ^ Rol(Ci, 1);                                                \
        const uint64_t Di = Ce ^ Rol(Co, 1);                                                \
        const uint64_t Do = Ci ^ Rol(Cu, 1);                                                \
        const uint64_t Du = Co ^ Rol(Ca, 1);                                                \
        uint64_t Ba, Be, Bi, Bo, Bu;                                                        \
        Ba = A##ba ^ Da;                                                                    \
        Be = Rol(A##ge ^ De, 44);                                                           \
        Bi = Rol(A##ki ^ Di, 43);                                                           \
        Bo = Rol(A##mo ^ Do, 21);                                                           \
        Bu = Rol(A##su ^ Du, 14);                                                           \
        E##ba = Ba ^ (Be | Bi) ^ (rc);                                                      \
        E##be = Be ^ (~Bi | Bo);                                                            \
        E##bi = Bi ^ (Bo & Bu);                                                             \
        E##bo = Bo ^ (Bu | Ba);                                                             \
        E##bu = Bu ^ (Ba & Be);                                                             \
        Ba = Rol(A##bo ^ Do, 28);                                                           \
        Be = Rol(A##gu ^ Du, 20);                                                           \
        Bi = Rol(A##ka ^ Da, 3);                                                            \
        Bo = Rol(A##me ^ De, 45);                                                           \
        Bu = Rol(A##si ^ Di, 61);                                                           \
        E##ga = Ba ^ (Be | Bi);                                                             \
        E##ge = Be ^ (Bi & Bo);                                                             \
        E##gi = Bi ^ (Bo | ~Bu);                                                            \
        E##go = Bo ^ (Bu | Ba);                                                             \
        E##gu = Bu ^ (Ba & Be);                                                             \
        Ba = Rol(A##be ^ De, 1);                                                            \
        Be = Rol(A##gi ^ Di, 6);                                                            \
        Bi = Rol(A##ko ^ Do, 25);                                                           \
        Bo = Rol(A##mu ^ Du, 8);                                                            \
        Bu = Rol(A##sa ^ Da, 18);                                                           \
        E##ka = Ba ^ (Be | Bi);                                                             \
        E##ke = Be ^ (Bi & Bo);                                                             \
        E##ki = Bi ^ (~Bo & Bu);                                                            \
        E##ko = ~Bo ^ (Bu | Ba);                                                            \
        E##ku = Bu ^ (Ba & Be);                                                             \
        Ba = Rol(A##bu ^ Du, 27);                                                           \
        Be = Rol(A##ga ^ Da, 36);                                                           \
        Bi = Rol(A##ke ^ De, 10);                                                           \
        Bo = Rol(A##mi ^ Di, 15);                                                           \
        Bu = Rol(A##so ^ Do, 56);                                                           \
        E##ma = Ba ^ (Be & Bi);                                                             \
        E##me = Be ^ (Bi | Bo);                                                             \
        E##mi = Bi ^ (~Bo | Bu);                                                            \
        E##mo = ~Bo ^ (Bu & Ba);                                                            \
        E##mu = Bu ^ (Ba | Be);                                                             \
        Ba = Rol(A##bi ^ Di, 62);                                                           \
        Be = Rol(A##go ^ Do, 55);                                                           \
        Bi = Rol(A##ku ^ Du, 39);                                                           \
        Bo = Rol(A##ma ^ Da, 41);                                                           \
        Bu = Rol(A##se ^ De, 2);                                                            \
        E##sa = Ba ^ (~Be & Bi);                                                            \
        E##se = ~Be ^ (Bi | Bo);                                                            \
        E##si = Bi ^ (Bo & Bu);                                                             \
        E##so = Bo ^ (Bu | Ba);                                                             \
        E##su = Bu ^ (Ba & Be);                                                             \
    } while (0)

// Declares one set of 25 lane variables. The consonant gives the row, b g k m s for y = 0 to 4,
// and the vowel the column, a e i o u for x = 0 to 4, so a lane sits at index x + 5y of the state
// array: ki is 2 + 5 * 2 = 12.
#define KECCAK_LANES(P)                                                                     \
    uint64_t P##ba, P##be, P##bi, P##bo, P##bu, P##ga, P##ge, P##gi, P##go, P##gu, P##ka,   \
        P##ke, P##ki, P##ko, P##ku, P##ma, P##me, P##mi, P##mo, P##mu, P##sa, P##se,        \
        P##si, P##so, P##su

#define KECCAK_MOVE(DST, SRC)                                                               \
    DST##ba = SRC[0], DST##be = SRC[1], DST##bi = SRC[2], DST##bo = SRC[3],                 \
    DST##bu = SRC[4], DST##ga = SRC[5], DST##ge = SRC[6], DST##gi = SRC[7],                 \
    DST##go = SRC[8], DST##gu = SRC[9], DST##ka = SRC[10], DST##ke = SRC[11],               \
    DST##ki = SRC[12], DST##ko = SRC[13], DST##ku = SRC[14], DST##ma = SRC[15],             \
    DST##me = SRC[16], DST##mi = SRC[17], DST##mo = SRC[18], DST##mu = SRC[19],             \
    DST##sa = SRC[20], DST##se = SRC[21], DST##si = SRC[22], DST##so = SRC[23],             \
    DST##su = SRC[24]

#define KECCAK_STORE(DST, SRC)                                                              \
    DST[0] = SRC##ba, DST[1] = SRC##be, DST[2] = SRC##bi, DST[3] = SRC##bo,                 \
    DST[4] = SRC##bu, DST[5] = SRC##ga, DST[6] = SRC##ge, DST[7] = SRC##gi,                 \
    DST[8] = SRC##go, DST[9] = SRC##gu, DST[10] = SRC##ka, DST[11] = SRC##ke,               \
    DST[12] = SRC##ki, DST[13] = SRC##ko, DST[14] = SRC##ku, DST[15] = SRC##ma,             \
    DST[16] = SRC##me, DST[17] = SRC##mi, DST[18] = SRC##mo, DST[19] = SRC##mu,             \
    DST[20] = SRC##sa, DST[21] = SRC##se, DST[22] = SRC##si, DST[23] = SRC##so,             \
    DST[24] = SRC##su

// Keccak-f[1600] on the complemented state. The lanes live in locals for all 24 rounds:
// eight rounds unrolled (alternating between two sets of locals), three passes.
void KeccakF1600(uint64_t st[25])
{
    KECCAK_LANES(A);
    KECCAK_LANES(E);
    KECCAK_MOVE(A, st);
    // The passes start at r = 0, 8 and 16, which together use each of the 24 round constants once
    // and in order.
    for (unsigned r = 0; r < 24; r += 8) {
        // Source and target must be different sets, because a round writes its first output rows
        // while later rows still read the source lanes. The steps therefore alternate A to E and E
        // to A.
        KECCAK_ROUND(A, E, kRC.v[r + 0]);
        KECCAK_ROUND(E, A, kRC.v[r + 1]);
        KECCAK_ROUND(A, E, kRC.v[r + 2]);
        KECCAK_ROUND(E, A, kRC.v[r + 3]);
        KECCAK_ROUND(A, E, kRC.v[r + 4]);
        KECCAK_ROUND(E, A, kRC.v[r + 5]);
        KECCAK_ROUND(A, E, kRC.v[r + 6]);
        KECCAK_ROUND(E, A, kRC.v[r + 7]);
    }
    // Each pass has an even number of rounds, so the final lanes are in A; E holds the state of
    // the round before. An odd count per pass would break both this store and the start of the
    // next pass.
    KECCAK_STORE(st, A);
}

#undef KECCAK_ROUND
#undef KECCAK_LANES
#undef KECCAK_MOVE
#undef KECCAK_STORE

// Adds a block to the first rate / 8 lanes and leaves the others alone, so rate must be a multiple
// of 8. Inverted lanes need no special handling, since ~a ^ b equals ~(a ^ b): plain message words
// go in and the lane stays inverted.
inline void XorBlock(uint64_t st[25], const unsigned char* block, size_t rate)
{
    for (size_t i = 0; i < rate / 8; ++i) st[i] ^= ReadLE64(block + 8 * i);
}

inline void Reset(KeccakContext* ctx, size_t rate)
{
    // This is the all-zero Keccak state in stored form: the six inverted lanes begin as all ones.
    // Clearing the whole array to zero instead would give wrong digests.
    for (unsigned i = 0; i < 25; ++i) ctx->u[i] = (kComplemented >> i & 1) ? ~uint64_t{0} : 0;
    // With ptr at 0 the old bytes in buf have no effect, because Absorb overwrites them and Final
    // zeroes the rest of the block before use.
    ctx->ptr = 0;
    ctx->lim = rate;
}

// Inlined into every member so that rate and output length are constants there.
inline __attribute__((always_inline)) void Absorb(KeccakContext* ctx, const unsigned char* p, size_t len,
                                                  size_t rate)
{
    size_t ptr = ctx->ptr;
    // The comparison is strict, so input that exactly completes a block goes on to be permuted.
    // This keeps ptr below rate between calls, and Final can count on at least one free byte for
    // the padding. A len of 0 also ends here and leaves ptr as it was.
    if (len < rate - ptr) {
        std::memcpy(ctx->buf + ptr, p, len);
        ctx->ptr = ptr + len;
        return;
    }
    // Completes a partly filled block first, since message bytes must enter the state in order.
    // With rate 136, ptr 100 and len 200, 36 bytes fill the buffer, the loop below takes one block
    // of 136, and 28 bytes remain for buf.
    if (ptr != 0) {
        const size_t fill = rate - ptr;
        std::memcpy(ctx->buf + ptr, p, fill);
        XorBlock(ctx->u, ctx->buf, rate);
        KeccakF1600(ctx->u);
        p += fill;
        len -= fill;
    }
    // Whole blocks straight from the caller's bytes; same result as going through buf.
    while (len >= rate) {
        XorBlock(ctx->u, p, rate);
        KeccakF1600(ctx->u);
        p += rate;
        len -= rate;
    }
    // Fewer than rate bytes are left, possibly none, and they go to the start of buf because any
    // earlier content has been absorbed by now. The stored ptr is therefore simply len.
    std::memcpy(ctx->buf, p, len);
    ctx->ptr = len;
}

inline __attribute__((always_inline)) void Final(KeccakContext* ctx, unsigned pad, unsigned char* out,
                                                 size_t out_len, size_t rate)
{
    // The padded last block is built in place after the buffered bytes: pad, zero bytes,
    // and the final bit 0x80 in the block's last byte. When pad itself ends the block with
    // its bit 7 (rate - 1 bytes and seven extra bits), that final bit needs a block of its own.
    const size_t ptr = ctx->ptr;
    // Clears everything after the message bytes, including leftovers from earlier blocks. ptr is
    // below rate, so at least the byte for pad is in range.
    std::memset(ctx->buf + ptr, 0, rate - ptr);
    ctx->buf[ptr] = static_cast<unsigned char>(pad);
    const bool extra_block = ptr == rate - 1 && (pad & 0x80);
    // The OR matters when pad shares the last byte: with ptr = rate - 1 and pad 0x01 the byte
    // becomes 0x81. An assignment would lose the pad bit.
    if (!extra_block) ctx->buf[rate - 1] |= 0x80;
    XorBlock(ctx->u, ctx->buf, rate);
    KeccakF1600(ctx->u);
    if (extra_block) {
        // The extra block is zero except for its last byte, so a single XOR replaces a full
        // XorBlock. Byte rate - 1 is the top byte of lane rate / 8 - 1 in little-endian order; for
        // rate 136 that is lane 16.
        ctx->u[rate / 8 - 1] ^= uint64_t{0x80} << 56;
        KeccakF1600(ctx->u);
    }

    // Room for eight lanes, so out_len may be at most 64. The digest is taken from one state
    // without further permutations, so it must also fit within the rate.
    unsigned char lanes[64];
    // Rounds up to whole lanes: a 28-byte digest needs 4 lanes, 32 bytes, of which the copy below
    // passes on only the first 28.
    for (size_t i = 0; i < (out_len + 7) / 8; ++i) {
        // Undoes the stored inversion before output. Among the eight lanes a digest can reach,
        // this affects lanes 1 and 2.
        const uint64_t lane = (kComplemented >> i & 1) ? ~ctx->u[i] : ctx->u[i];
        WriteLE64(lanes + 8 * i, lane);
    }
    std::memcpy(out, lanes, out_len);
    // Must come after the digest has been read, as it overwrites the state.
    Reset(ctx, rate);
}

inline unsigned KeccakPadByte(unsigned ub, unsigned n)
{
    // Moves the top n bits of ub to the bottom and puts the first padding bit directly above them,
    // at bit n. For ub = 0xA0 and n = 3, 0x1A0 >> 5 gives 0x0D: the bits 101 with the marker at
    // bit 3. n = 0 gives 0x01, and n = 7 puts the marker at bit 7, the case that can require an
    // extra block. n = 8 would lose the marker to the mask.
    return (((ub & 0xFF) | 0x100) >> (8 - n)) & 0xFF;
}

} // namespace

// Entry point for callers that choose the rate at run time. The rate must be a multiple of 8, fit
// the buffer and equal the one used for the rest of the message.
void KeccakAbsorb(KeccakContext* ctx, const void* data, size_t len, size_t rate)
{
    Absorb(ctx, static_cast<const unsigned char*>(data), len, rate);
}

void KeccakFinal(KeccakContext* ctx, unsigned ub, unsigned n, void* dst, size_t out_len, size_t rate)
{
    Final(ctx, KeccakPadByte(ub, n), static_cast<unsigned char*>(dst), out_len, rate);
}

// Takes the complete pad byte instead of message bits, so the caller must include the first
// padding bit itself; 0x06, for instance, gives the padding of SHA-3. Final adds only the closing
// 0x80.
void KeccakFinalWithPad(KeccakContext* ctx, unsigned pad, void* dst, size_t out_len, size_t rate)
{
    Final(ctx, pad & 0xFF, static_cast<unsigned char*>(dst), out_len, rate);
}

// The capacity is twice the digest length, 2 * BITS / 8 = BITS / 4 bytes, which leaves 200 - BITS
// / 4 as the rate. Close passes 0x01, the same byte KeccakPadByte gives for n = 0, so closing with
// no extra bits yields the same digest either way.
#define KECCAK_MEMBER(BITS)                                                                 \
    void Keccak##BITS##Init(KeccakContext* ctx) { Reset(ctx, 200 - BITS / 4); }             \
    void Keccak##BITS##Update(KeccakContext* ctx, const void* data, size_t len)             \
    {                                                                                       \
        Absorb(ctx, static_cast<const unsigned char*>(data), len, 200 - BITS / 4);          \
    }                                                                                       \
    void Keccak##BITS##Close(KeccakContext* ctx, void* dst)                                 \
    {                                                                                       \
        Final(ctx, 0x01, static_cast<unsigned char*>(dst), BITS / 8, 200 - BITS / 4);       \
    }                                                                                       \
    void Keccak##BITS##AddBitsAndClose(KeccakContext* ctx, unsigned ub, unsigned n, void* dst) \
    {                                                                                       \
        Final(ctx, KeccakPadByte(ub, n), static_cast<unsigned char*>(dst), BITS / 8,        \
              200 - BITS / 4);                                                              \
    }

// The four rates come out as 144, 136, 104 and 72 bytes, all multiples of 8 and each larger than
// its digest. The buffer in the context must hold the largest, 144.
KECCAK_MEMBER(224)
KECCAK_MEMBER(256)
KECCAK_MEMBER(384)
KECCAK_MEMBER(512)

#undef KECCAK_MEMBER
