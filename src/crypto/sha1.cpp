#include "crypto/sha1.h"

#include "compat/endian.h"
#include "crypto/block_buffer.h"

#include <cstring>

namespace {

constexpr uint32_t kInit[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Parity(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One step; the caller rotates the roles of a..e. fkw = f(b, c, d) + constant + message word.
inline void Step(uint32_t a, uint32_t& b, uint32_t& e, uint32_t fkw)
{
    e += Rotl(a, 5) + fkw;
    b = Rotl(b, 30);
}

void Transform(uint32_t* s, const unsigned char* chunk)
{
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
    uint32_t w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15;

    Step(a, b, e, Ch(b, c, d) + 0x5a827999 + (w0 = ReadBE32(chunk + 0)));
    Step(e, a, d, Ch(a, b, c) + 0x5a827999 + (w1 = ReadBE32(chunk + 4)));
    Step(d, e, c, Ch(e, a, b) + 0x5a827999 + (w2 = ReadBE32(chunk + 8)));
    Step(c, d, b, Ch(d, e, a) + 0x5a827999 + (w3 = ReadBE32(chunk + 12)));
    Step(b, c, a, Ch(c, d, e) + 0x5a827999 + (w4 = ReadBE32(chunk + 16)));
    Step(a, b, e, Ch(b, c, d) + 0x5a827999 + (w5 = ReadBE32(chunk + 20)));
    Step(e, a, d, Ch(a, b, c) + 0x5a827999 + (w6 = ReadBE32(chunk + 24)));
    Step(d, e, c, Ch(e, a, b) + 0x5a827999 + (w7 = ReadBE32(chunk + 28)));
    Step(c, d, b, Ch(d, e, a) + 0x5a827999 + (w8 = ReadBE32(chunk + 32)));
    Step(b, c, a, Ch(c, d, e) + 0x5a827999 + (w9 = ReadBE32(chunk + 36)));
    Step(a, b, e, Ch(b, c, d) + 0x5a827999 + (w10 = ReadBE32(chunk + 40)));
    Step(e, a, d, Ch(a, b, c) + 0x5a827999 + (w11 = ReadBE32(chunk + 44)));
    Step(d, e, c, Ch(e, a, b) + 0x5a827999 + (w12 = ReadBE32(chunk + 48)));
    Step(c, d, b, Ch(d, e, a) + 0x5a827999 + (w13 = ReadBE32(chunk + 52)));
    Step(b, c, a, Ch(c, d, e) + 0x5a827999 + (w14 = ReadBE32(chunk + 56)));
    Step(a, b, e, Ch(b, c, d) + 0x5a827999 + (w15 = ReadBE32(chunk + 60)));
    Step(e, a, d, Ch(a, b, c) + 0x5a827999 + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(d, e, c, Ch(e, a, b) + 0x5a827999 + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(c, d, b, Ch(d, e, a) + 0x5a827999 + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(b, c, a, Ch(c, d, e) + 0x5a827999 + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(a, b, e, Parity(b, c, d) + 0x6ed9eba1 + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(e, a, d, Parity(a, b, c) + 0x6ed9eba1 + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(d, e, c, Parity(e, a, b) + 0x6ed9eba1 + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(c, d, b, Parity(d, e, a) + 0x6ed9eba1 + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(b, c, a, Parity(c, d, e) + 0x6ed9eba1 + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(a, b, e, Parity(b, c, d) + 0x6ed9eba1 + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(e, a, d, Parity(a, b, c) + 0x6ed9eba1 + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(d, e, c, Parity(e, a, b) + 0x6ed9eba1 + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(c, d, b, Parity(d, e, a) + 0x6ed9eba1 + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(b, c, a, Parity(c, d, e) + 0x6ed9eba1 + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(a, b, e, Parity(b, c, d) + 0x6ed9eba1 + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(e, a, d, Parity(a, b, c) + 0x6ed9eba1 + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));
    Step(d, e, c, Parity(e, a, b) + 0x6ed9eba1 + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(c, d, b, Parity(d, e, a) + 0x6ed9eba1 + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(b, c, a, Parity(c, d, e) + 0x6ed9eba1 + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(a, b, e, Parity(b, c, d) + 0x6ed9eba1 + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(e, a, d, Parity(a, b, c) + 0x6ed9eba1 + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(d, e, c, Parity(e, a, b) + 0x6ed9eba1 + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(c, d, b, Parity(d, e, a) + 0x6ed9eba1 + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(b, c, a, Parity(c, d, e) + 0x6ed9eba1 + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(a, b, e, Maj(b, c, d) + 0x8f1bbcdc + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(e, a, d, Maj(a, b, c) + 0x8f1bbcdc + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(d, e, c, Maj(e, a, b) + 0x8f1bbcdc + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(c, d, b, Maj(d, e, a) + 0x8f1bbcdc + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(b, c, a, Maj(c, d, e) + 0x8f1bbcdc + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(a, b, e, Maj(b, c, d) + 0x8f1bbcdc + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(e, a, d, Maj(a, b, c) + 0x8f1bbcdc + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(d, e, c, Maj(e, a, b) + 0x8f1bbcdc + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));
    Step(c, d, b, Maj(d, e, a) + 0x8f1bbcdc + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(b, c, a, Maj(c, d, e) + 0x8f1bbcdc + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(a, b, e, Maj(b, c, d) + 0x8f1bbcdc + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(e, a, d, Maj(a, b, c) + 0x8f1bbcdc + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(d, e, c, Maj(e, a, b) + 0x8f1bbcdc + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(c, d, b, Maj(d, e, a) + 0x8f1bbcdc + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(b, c, a, Maj(c, d, e) + 0x8f1bbcdc + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(a, b, e, Maj(b, c, d) + 0x8f1bbcdc + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(e, a, d, Maj(a, b, c) + 0x8f1bbcdc + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(d, e, c, Maj(e, a, b) + 0x8f1bbcdc + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(c, d, b, Maj(d, e, a) + 0x8f1bbcdc + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(b, c, a, Maj(c, d, e) + 0x8f1bbcdc + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(a, b, e, Parity(b, c, d) + 0xca62c1d6 + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(e, a, d, Parity(a, b, c) + 0xca62c1d6 + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(d, e, c, Parity(e, a, b) + 0xca62c1d6 + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(c, d, b, Parity(d, e, a) + 0xca62c1d6 + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));
    Step(b, c, a, Parity(c, d, e) + 0xca62c1d6 + (w0 = Rotl(w13 ^ w8 ^ w2 ^ w0, 1)));
    Step(a, b, e, Parity(b, c, d) + 0xca62c1d6 + (w1 = Rotl(w14 ^ w9 ^ w3 ^ w1, 1)));
    Step(e, a, d, Parity(a, b, c) + 0xca62c1d6 + (w2 = Rotl(w15 ^ w10 ^ w4 ^ w2, 1)));
    Step(d, e, c, Parity(e, a, b) + 0xca62c1d6 + (w3 = Rotl(w0 ^ w11 ^ w5 ^ w3, 1)));
    Step(c, d, b, Parity(d, e, a) + 0xca62c1d6 + (w4 = Rotl(w1 ^ w12 ^ w6 ^ w4, 1)));
    Step(b, c, a, Parity(c, d, e) + 0xca62c1d6 + (w5 = Rotl(w2 ^ w13 ^ w7 ^ w5, 1)));
    Step(a, b, e, Parity(b, c, d) + 0xca62c1d6 + (w6 = Rotl(w3 ^ w14 ^ w8 ^ w6, 1)));
    Step(e, a, d, Parity(a, b, c) + 0xca62c1d6 + (w7 = Rotl(w4 ^ w15 ^ w9 ^ w7, 1)));
    Step(d, e, c, Parity(e, a, b) + 0xca62c1d6 + (w8 = Rotl(w5 ^ w0 ^ w10 ^ w8, 1)));
    Step(c, d, b, Parity(d, e, a) + 0xca62c1d6 + (w9 = Rotl(w6 ^ w1 ^ w11 ^ w9, 1)));
    Step(b, c, a, Parity(c, d, e) + 0xca62c1d6 + (w10 = Rotl(w7 ^ w2 ^ w12 ^ w10, 1)));
    Step(a, b, e, Parity(b, c, d) + 0xca62c1d6 + (w11 = Rotl(w8 ^ w3 ^ w13 ^ w11, 1)));
    Step(e, a, d, Parity(a, b, c) + 0xca62c1d6 + (w12 = Rotl(w9 ^ w4 ^ w14 ^ w12, 1)));
    Step(d, e, c, Parity(e, a, b) + 0xca62c1d6 + (w13 = Rotl(w10 ^ w5 ^ w15 ^ w13, 1)));
    Step(c, d, b, Parity(d, e, a) + 0xca62c1d6 + (w14 = Rotl(w11 ^ w6 ^ w0 ^ w14, 1)));
    Step(b, c, a, Parity(c, d, e) + 0xca62c1d6 + (w15 = Rotl(w12 ^ w7 ^ w1 ^ w15, 1)));

    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
}

} // namespace

CSHA1::CSHA1() { Reset(); }

CSHA1& CSHA1::Reset()
{
    std::memcpy(s, kInit, sizeof(s));
    bytes = 0;
    return *this;
}

CSHA1& CSHA1::Write(const unsigned char* data, size_t len)
{
    crypto_detail::AbsorbBytes<64>(buf, bytes, data, len, [this](const unsigned char* p, size_t n) {
        for (; n > 0; --n, p += 64) Transform(s, p);
    });
    return *this;
}

void CSHA1::Finalize(unsigned char out[OUTPUT_SIZE])
{
    unsigned char length[8];
    WriteBE64(length, bytes << 3);
    Write(crypto_detail::kPadBlock, crypto_detail::PadLength<64, 8>(bytes));
    Write(length, 8);
    for (int i = 0; i < 5; ++i) WriteBE32(out + 4 * i, s[i]);
}
