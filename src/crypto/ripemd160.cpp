/*
 * Computes RIPEMD-160 over a message that arrives in pieces. Write hands its bytes to the shared
 * block buffering, which calls back with whole 64-byte blocks, and Transform folds each block into
 * the five-word state s. Finalize pushes the padding and the message length through that same
 * path, so the closing bytes are hashed like message bytes, and then writes s out as the digest.
 * The state, the partial block and the byte count belong together: Reset must have run before the
 * first Write, which the constructor sees to.
 */
#include "crypto/ripemd160.h"

#include "compat/endian.h"
#include "crypto/block_buffer.h"

#include <cstring>

namespace {

// The starting state for each message, copied into s by Reset.
constexpr uint32_t kInit[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit word.
// The steps below use 5 to 15.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Each of F1 to F5 serves 16 consecutive steps of a line. The left line takes them in the order F1
// to F5, the right line from F5 back to F1.
inline uint32_t F1(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// Bit by bit, x picks y where it is 1 and z where it is 0, in three operations where the plain
// form needs four.
inline uint32_t F2(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }  // (x & y) | (~x & z)
inline uint32_t F3(uint32_t x, uint32_t y, uint32_t z) { return (x | ~y) ^ z; }
// The same selection as F2 with z as the selector: F4(x, y, z) equals F2(z, x, y).
inline uint32_t F4(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }  // (x & z) | (y & ~z)
inline uint32_t F5(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y | ~z); }

// One step of either line; the caller rotates the roles of a..e. fxk = f(b, c, d) + word + constant.
template <int s>
inline void Step(uint32_t& a, uint32_t& c, uint32_t e, uint32_t fxk)
{
    // Sums wrap modulo 2^32, as the algorithm requires. Only a and c change; the other words stay
    // in place, and the next call passes them under shifted roles instead of moving them.
    a = Rotl(a + fxk, s) + e;
    // fxk was computed by the caller before this call, so it used c as it was before the rotation.
    c = Rotl(c, 10);
}

// Folds the 64 bytes at chunk into s[0..4]. The state is read at the start and written only at the
// end, so both lines work from the same old values.
void Transform(uint32_t* s, const unsigned char* chunk)
{
    uint32_t la = s[0], lb = s[1], lc = s[2], ld = s[3], le = s[4];
    uint32_t ra = la, rb = lb, rc = lc, rd = ld, re = le;
    // Words are little-endian whatever the host: bytes 01 02 03 04 give 0x04030201. Each word is
    // used ten times, once per group of 16 steps in each line, so all are loaded up front.
    const uint32_t w0 = ReadLE32(chunk), w1 = ReadLE32(chunk + 4), w2 = ReadLE32(chunk + 8),
                   w3 = ReadLE32(chunk + 12), w4 = ReadLE32(chunk + 16), w5 = ReadLE32(chunk + 20),
                   w6 = ReadLE32(chunk + 24), w7 = ReadLE32(chunk + 28), w8 = ReadLE32(chunk + 32),
                   w9 = ReadLE32(chunk + 36), w10 = ReadLE32(chunk + 40), w11 = ReadLE32(chunk + 44),
                   w12 = ReadLE32(chunk + 48), w13 = ReadLE32(chunk + 52), w14 = ReadLE32(chunk + 56),
                   w15 = ReadLE32(chunk + 60);

    // The left and right lines interleaved, step by step.
    Step<11>(la, lc, le, F1(lb, lc, ld) + w0);
    // The two lines share no variable but the message words, so they may be interleaved freely,
    // while the order within a line is fixed. In the first 16 steps the right line adds a constant
    // and the left adds none.
    Step<8>(ra, rc, re, F5(rb, rc, rd) + w5 + 0x50a28be6);
    // Roles move on by one: the word that was e is now replaced, and the old a, just computed,
    // takes the place of b.
    Step<14>(le, lb, ld, F1(la, lb, lc) + w1);
    Step<9>(re, rb, rd, F5(ra, rb, rc) + w14 + 0x50a28be6);
    Step<15>(ld, la, lc, F1(le, la, lb) + w2);
    Step<9>(rd, ra, rc, F5(re, ra, rb) + w7 + 0x50a28be6);
    Step<12>(lc, le, lb, F1(ld, le, la) + w3);
    Step<11>(rc, re, rb, F5(rd, re, ra) + w0 + 0x50a28be6);
    Step<5>(lb, ld, la, F1(lc, ld, le) + w4);
    Step<13>(rb, rd, ra, F5(rc, rd, re) + w9 + 0x50a28be6);
    // After five steps the roles have come full circle, and la is again the word being replaced.
    Step<8>(la, lc, le, F1(lb, lc, ld) + w5);
    Step<15>(ra, rc, re, F5(rb, rc, rd) + w2 + 0x50a28be6);
    Step<7>(le, lb, ld, F1(la, lb, lc) + w6);
    Step<15>(re, rb, rd, F5(ra, rb, rc) + w11 + 0x50a28be6);
    Step<9>(ld, la, lc, F1(le, la, lb) + w7);
    Step<5>(rd, ra, rc, F5(re, ra, rb) + w4 + 0x50a28be6);
    Step<11>(lc, le, lb, F1(ld, le, la) + w8);
    Step<7>(rc, re, rb, F5(rd, re, ra) + w13 + 0x50a28be6);
    Step<13>(lb, ld, la, F1(lc, ld, le) + w9);
    Step<7>(rb, rd, ra, F5(rc, rd, re) + w6 + 0x50a28be6);
    Step<14>(la, lc, le, F1(lb, lc, ld) + w10);
    Step<8>(ra, rc, re, F5(rb, rc, rd) + w15 + 0x50a28be6);
    Step<15>(le, lb, ld, F1(la, lb, lc) + w11);
    Step<11>(re, rb, rd, F5(ra, rb, rc) + w8 + 0x50a28be6);
    Step<6>(ld, la, lc, F1(le, la, lb) + w12);
    Step<14>(rd, ra, rc, F5(re, ra, rb) + w1 + 0x50a28be6);
    Step<7>(lc, le, lb, F1(ld, le, la) + w13);
    Step<14>(rc, re, rb, F5(rd, re, ra) + w10 + 0x50a28be6);
    Step<9>(lb, ld, la, F1(lc, ld, le) + w14);
    Step<12>(rb, rd, ra, F5(rc, rd, re) + w3 + 0x50a28be6);
    Step<8>(la, lc, le, F1(lb, lc, ld) + w15);
    Step<6>(ra, rc, re, F5(rb, rc, rd) + w12 + 0x50a28be6);
    // Second group of 16 steps: F2 on the left, F4 on the right, with new constants. It opens with
    // le because 16 steps leave the roles one place past a full circle.
    Step<7>(le, lb, ld, F2(la, lb, lc) + w7 + 0x5a827999);
    Step<9>(re, rb, rd, F4(ra, rb, rc) + w6 + 0x5c4dd124);
    Step<6>(ld, la, lc, F2(le, la, lb) + w4 + 0x5a827999);
    Step<13>(rd, ra, rc, F4(re, ra, rb) + w11 + 0x5c4dd124);
    Step<8>(lc, le, lb, F2(ld, le, la) + w13 + 0x5a827999);
    Step<15>(rc, re, rb, F4(rd, re, ra) + w3 + 0x5c4dd124);
    Step<13>(lb, ld, la, F2(lc, ld, le) + w1 + 0x5a827999);
    Step<7>(rb, rd, ra, F4(rc, rd, re) + w7 + 0x5c4dd124);
    Step<11>(la, lc, le, F2(lb, lc, ld) + w10 + 0x5a827999);
    Step<12>(ra, rc, re, F4(rb, rc, rd) + w0 + 0x5c4dd124);
    Step<9>(le, lb, ld, F2(la, lb, lc) + w6 + 0x5a827999);
    Step<8>(re, rb, rd, F4(ra, rb, rc) + w13 + 0x5c4dd124);
    Step<7>(ld, la, lc, F2(le, la, lb) + w15 + 0x5a827999);
    Step<9>(rd, ra, rc, F4(re, ra, rb) + w5 + 0x5c4dd124);
    Step<15>(lc, le, lb, F2(ld, le, la) + w3 + 0x5a827999);
    Step<11>(rc, re, rb, F4(rd, re, ra) + w10 + 0x5c4dd124);
    Step<7>(lb, ld, la, F2(lc, ld, le) + w12 + 0x5a827999);
    Step<7>(rb, rd, ra, F4(rc, rd, re) + w14 + 0x5c4dd124);
    Step<12>(la, lc, le, F2(lb, lc, ld) + w0 + 0x5a827999);
    Step<7>(ra, rc, re, F4(rb, rc, rd) + w15 + 0x5c4dd124);
    Step<15>(le, lb, ld, F2(la, lb, lc) + w9 + 0x5a827999);
    Step<12>(re, rb, rd, F4(ra, rb, rc) + w8 + 0x5c4dd124);
    Step<9>(ld, la, lc, F2(le, la, lb) + w5 + 0x5a827999);
    Step<7>(rd, ra, rc, F4(re, ra, rb) + w12 + 0x5c4dd124);
    Step<11>(lc, le, lb, F2(ld, le, la) + w2 + 0x5a827999);
    Step<6>(rc, re, rb, F4(rd, re, ra) + w4 + 0x5c4dd124);
    Step<7>(lb, ld, la, F2(lc, ld, le) + w14 + 0x5a827999);
    Step<15>(rb, rd, ra, F4(rc, rd, re) + w9 + 0x5c4dd124);
    Step<13>(la, lc, le, F2(lb, lc, ld) + w11 + 0x5a827999);
    Step<13>(ra, rc, re, F4(rb, rc, rd) + w1 + 0x5c4dd124);
    Step<12>(le, lb, ld, F2(la, lb, lc) + w8 + 0x5a827999);
    Step<11>(re, rb, rd, F4(ra, rb, rc) + w2 + 0x5c4dd124);
    // Third group: both lines use F3, so only the constants, word order and rotation counts tell
    // them apart. 32 steps leave the roles two places on, hence ld first.
    Step<11>(ld, la, lc, F3(le, la, lb) + w3 + 0x6ed9eba1);
    Step<9>(rd, ra, rc, F3(re, ra, rb) + w15 + 0x6d703ef3);
    Step<13>(lc, le, lb, F3(ld, le, la) + w10 + 0x6ed9eba1);
    Step<7>(rc, re, rb, F3(rd, re, ra) + w5 + 0x6d703ef3);
    Step<6>(lb, ld, la, F3(lc, ld, le) + w14 + 0x6ed9eba1);
    Step<15>(rb, rd, ra, F3(rc, rd, re) + w1 + 0x6d703ef3);
    Step<7>(la, lc, le, F3(lb, lc, ld) + w4 + 0x6ed9eba1);
    Step<11>(ra, rc, re, F3(rb, rc, rd) + w3 + 0x6d703ef3);
    Step<14>(le, lb, ld, F3(la, lb, lc) + w9 + 0x6ed9eba1);
    Step<8>(re, rb, rd, F3(ra, rb, rc) + w7 + 0x6d703ef3);
    Step<9>(ld, la, lc, F3(le, la, lb) + w15 + 0x6ed9eba1);
    Step<6>(rd, ra, rc, F3(re, ra, rb) + w14 + 0x6d703ef3);
    Step<13>(lc, le, lb, F3(ld, le, la) + w8 + 0x6ed9eba1);
    Step<6>(rc, re, rb, F3(rd, re, ra) + w6 + 0x6d703ef3);
    Step<15>(lb, ld, la, F3(lc, ld, le) + w1 + 0x6ed9eba1);
    Step<14>(rb, rd, ra, F3(rc, rd, re) + w9 + 0x6d703ef3);
    Step<14>(la, lc, le, F3(lb, lc, ld) + w2 + 0x6ed9eba1);
    Step<12>(ra, rc, re, F3(rb, rc, rd) + w11 + 0x6d703ef3);
    Step<8>(le, lb, ld, F3(la, lb, lc) + w7 + 0x6ed9eba1);
    Step<13>(re, rb, rd, F3(ra, rb, rc) + w8 + 0x6d703ef3);
    Step<13>(ld, la, lc, F3(le, la, lb) + w0 + 0x6ed9eba1);
    Step<5>(rd, ra, rc, F3(re, ra, rb) + w12 + 0x6d703ef3);
    Step<6>(lc, le, lb, F3(ld, le, la) + w6 + 0x6ed9eba1);
    Step<14>(rc, re, rb, F3(rd, re, ra) + w2 + 0x6d703ef3);
    Step<5>(lb, ld, la, F3(lc, ld, le) + w13 + 0x6ed9eba1);
    Step<13>(rb, rd, ra, F3(rc, rd, re) + w10 + 0x6d703ef3);
    Step<12>(la, lc, le, F3(lb, lc, ld) + w11 + 0x6ed9eba1);
    Step<13>(ra, rc, re, F3(rb, rc, rd) + w0 + 0x6d703ef3);
    Step<7>(le, lb, ld, F3(la, lb, lc) + w5 + 0x6ed9eba1);
    Step<7>(re, rb, rd, F3(ra, rb, rc) + w4 + 0x6d703ef3);
    Step<5>(ld, la, lc, F3(le, la, lb) + w12 + 0x6ed9eba1);
    Step<5>(rd, ra, rc, F3(re, ra, rb) + w13 + 0x6d703ef3);
    // Fourth group: the selectors trade sides, F4 on the left and F2 on the right.
    Step<11>(lc, le, lb, F4(ld, le, la) + w1 + 0x8f1bbcdc);
    Step<15>(rc, re, rb, F2(rd, re, ra) + w8 + 0x7a6d76e9);
    Step<12>(lb, ld, la, F4(lc, ld, le) + w9 + 0x8f1bbcdc);
    Step<5>(rb, rd, ra, F2(rc, rd, re) + w6 + 0x7a6d76e9);
    Step<14>(la, lc, le, F4(lb, lc, ld) + w11 + 0x8f1bbcdc);
    Step<8>(ra, rc, re, F2(rb, rc, rd) + w4 + 0x7a6d76e9);
    Step<15>(le, lb, ld, F4(la, lb, lc) + w10 + 0x8f1bbcdc);
    Step<11>(re, rb, rd, F2(ra, rb, rc) + w1 + 0x7a6d76e9);
    Step<14>(ld, la, lc, F4(le, la, lb) + w0 + 0x8f1bbcdc);
    Step<14>(rd, ra, rc, F2(re, ra, rb) + w3 + 0x7a6d76e9);
    Step<15>(lc, le, lb, F4(ld, le, la) + w8 + 0x8f1bbcdc);
    Step<14>(rc, re, rb, F2(rd, re, ra) + w11 + 0x7a6d76e9);
    Step<9>(lb, ld, la, F4(lc, ld, le) + w12 + 0x8f1bbcdc);
    Step<6>(rb, rd, ra, F2(rc, rd, re) + w15 + 0x7a6d76e9);
    Step<8>(la, lc, le, F4(lb, lc, ld) + w4 + 0x8f1bbcdc);
    Step<14>(ra, rc, re, F2(rb, rc, rd) + w0 + 0x7a6d76e9);
    Step<9>(le, lb, ld, F4(la, lb, lc) + w13 + 0x8f1bbcdc);
    Step<6>(re, rb, rd, F2(ra, rb, rc) + w5 + 0x7a6d76e9);
    Step<14>(ld, la, lc, F4(le, la, lb) + w3 + 0x8f1bbcdc);
    Step<9>(rd, ra, rc, F2(re, ra, rb) + w12 + 0x7a6d76e9);
    Step<5>(lc, le, lb, F4(ld, le, la) + w7 + 0x8f1bbcdc);
    Step<12>(rc, re, rb, F2(rd, re, ra) + w2 + 0x7a6d76e9);
    Step<6>(lb, ld, la, F4(lc, ld, le) + w15 + 0x8f1bbcdc);
    Step<9>(rb, rd, ra, F2(rc, rd, re) + w13 + 0x7a6d76e9);
    Step<8>(la, lc, le, F4(lb, lc, ld) + w14 + 0x8f1bbcdc);
    Step<12>(ra, rc, re, F2(rb, rc, rd) + w9 + 0x7a6d76e9);
    Step<6>(le, lb, ld, F4(la, lb, lc) + w5 + 0x8f1bbcdc);
    Step<5>(re, rb, rd, F2(ra, rb, rc) + w7 + 0x7a6d76e9);
    Step<5>(ld, la, lc, F4(le, la, lb) + w6 + 0x8f1bbcdc);
    Step<15>(rd, ra, rc, F2(re, ra, rb) + w10 + 0x7a6d76e9);
    Step<12>(lc, le, lb, F4(ld, le, la) + w2 + 0x8f1bbcdc);
    Step<8>(rc, re, rb, F2(rd, re, ra) + w14 + 0x7a6d76e9);
    // Last group: F5 with a constant on the left and plain F1 on the right, the mirror of the
    // first group.
    Step<9>(lb, ld, la, F5(lc, ld, le) + w4 + 0xa953fd4e);
    Step<8>(rb, rd, ra, F1(rc, rd, re) + w12);
    Step<15>(la, lc, le, F5(lb, lc, ld) + w0 + 0xa953fd4e);
    Step<5>(ra, rc, re, F1(rb, rc, rd) + w15);
    Step<5>(le, lb, ld, F5(la, lb, lc) + w5 + 0xa953fd4e);
    Step<12>(re, rb, rd, F1(ra, rb, rc) + w10);
    Step<11>(ld, la, lc, F5(le, la, lb) + w9 + 0xa953fd4e);
    Step<9>(rd, ra, rc, F1(re, ra, rb) + w4);
    Step<6>(lc, le, lb, F5(ld, le, la) + w7 + 0xa953fd4e);
    Step<12>(rc, re, rb, F1(rd, re, ra) + w1);
    Step<8>(lb, ld, la, F5(lc, ld, le) + w12 + 0xa953fd4e);
    Step<5>(rb, rd, ra, F1(rc, rd, re) + w5);
    Step<13>(la, lc, le, F5(lb, lc, ld) + w2 + 0xa953fd4e);
    Step<14>(ra, rc, re, F1(rb, rc, rd) + w8);
    Step<12>(le, lb, ld, F5(la, lb, lc) + w10 + 0xa953fd4e);
    Step<6>(re, rb, rd, F1(ra, rb, rc) + w7);
    Step<5>(ld, la, lc, F5(le, la, lb) + w14 + 0xa953fd4e);
    Step<8>(rd, ra, rc, F1(re, ra, rb) + w6);
    Step<12>(lc, le, lb, F5(ld, le, la) + w1 + 0xa953fd4e);
    Step<13>(rc, re, rb, F1(rd, re, ra) + w2);
    Step<13>(lb, ld, la, F5(lc, ld, le) + w3 + 0xa953fd4e);
    Step<6>(rb, rd, ra, F1(rc, rd, re) + w13);
    Step<14>(la, lc, le, F5(lb, lc, ld) + w8 + 0xa953fd4e);
    Step<5>(ra, rc, re, F1(rb, rc, rd) + w14);
    Step<11>(le, lb, ld, F5(la, lb, lc) + w11 + 0xa953fd4e);
    Step<15>(re, rb, rd, F1(ra, rb, rc) + w0);
    Step<8>(ld, la, lc, F5(le, la, lb) + w6 + 0xa953fd4e);
    Step<13>(rd, ra, rc, F1(re, ra, rb) + w3);
    Step<5>(lc, le, lb, F5(ld, le, la) + w15 + 0xa953fd4e);
    Step<11>(rc, re, rb, F1(rd, re, ra) + w9);
    Step<6>(lb, ld, la, F5(lc, ld, le) + w13 + 0xa953fd4e);
    Step<11>(rb, rd, ra, F1(rc, rd, re) + w11);

    // 80 steps are a multiple of five, so each variable is back in the role it began with. New
    // s[i] is old s[i+1] plus left word i+2 and right word i+3, indices modulo 5. The new s[0]
    // waits in t because the old one is still needed for s[4].
    const uint32_t t = s[1] + lc + rd;
    s[1] = s[2] + ld + re;
    s[2] = s[3] + le + ra;
    s[3] = s[4] + la + rb;
    s[4] = s[0] + lb + rc;
    s[0] = t;
}

} // namespace

CRIPEMD160::CRIPEMD160() { Reset(); }

CRIPEMD160& CRIPEMD160::Reset()
{
    // buf is not cleared: bytes is zero again, so nothing in it counts as message.
    std::memcpy(s, kInit, sizeof(s));
    bytes = 0;
    return *this;
}

CRIPEMD160& CRIPEMD160::Write(const unsigned char* data, size_t len)
{
    // n counts whole 64-byte blocks, not bytes, and p advances by one block per round. Blocks must
    // be folded in message order, since each starts from the state the last one left.
    crypto_detail::AbsorbBytes<64>(buf, bytes, data, len, [this](const unsigned char* p, size_t n) {
        for (; n > 0; --n, p += 64) Transform(s, p);
    });
    return *this;
}

void CRIPEMD160::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char length[8];
    // The length is in bits and must be taken before the padding is written, because Write counts
    // padding too. A 3-byte message gives 24, stored as 18 00 00 00 00 00 00 00 in hex. The shift
    // wraps modulo 2^64.
    WriteLE64(length, bytes << 3);
    // The padding must stop 8 bytes short of a block end, so that the length completes the last
    // block. After 3 bytes that takes 53 (3 + 53 + 8 = 64); after 56 bytes it takes 64, running
    // into a second block.
    Write(crypto_detail::kPadBlock, crypto_detail::PadLength<64, 8>(bytes));
    Write(length, 8);
    // Low byte first: a state word 0x67452301 comes out as 01 23 45 67.
    for (int i = 0; i < 5; ++i) WriteLE32(out + 4 * i, s[i]);
}
