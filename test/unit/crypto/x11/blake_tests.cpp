#include "crypto/x11/blake.h"

#include "compat/endian.h"
#include "x11_vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using u128 = unsigned __int128;

TEST(BlakeTest, KnownAnswersEveryWidth)
{
    EXPECT_EQ(x11test::CheckMember<BlakeSmallContext>(
                  "blake", 224, {Blake224Init, Blake224Update, Blake224Close, Blake224AddBitsAndClose}),
              49u);
    EXPECT_EQ(x11test::CheckMember<BlakeSmallContext>(
                  "blake", 256, {Blake256Init, Blake256Update, Blake256Close, Blake256AddBitsAndClose}),
              49u);
    EXPECT_EQ(x11test::CheckMember<BlakeBigContext>(
                  "blake", 384, {Blake384Init, Blake384Update, Blake384Close, Blake384AddBitsAndClose}),
              49u);
    EXPECT_EQ(x11test::CheckMember<BlakeBigContext>(
                  "blake", 512, {Blake512Init, Blake512Update, Blake512Close, Blake512AddBitsAndClose}),
              49u);
}

// ---- The constants re-derived from their rules ----

uint64_t PowMod(uint64_t base, uint64_t exp, uint64_t mod)
{
    uint64_t result = 1 % mod;
    base %= mod;
    while (exp != 0) {
        if (exp & 1) result = result * base % mod;
        base = base * base % mod;
        exp >>= 1;
    }
    return result;
}

// Hex digit d (0 = first after the point) of pi, by the Bailey-Borwein-Plouffe digit formula.
int PiHexDigit(int d)
{
    auto series = [d](int j) {
        double s = 0;
        for (int k = 0; k <= d; ++k) {
            const uint64_t den = 8 * static_cast<uint64_t>(k) + j;
            s += static_cast<double>(PowMod(16, d - k, den)) / static_cast<double>(den);
            s -= std::floor(s);
        }
        for (int k = d + 1; k <= d + 24; ++k) s += std::pow(16.0, d - k) / (8.0 * k + j);
        return s - std::floor(s);
    };
    double x = 4 * series(1) - 2 * series(4) - series(5) - series(6);
    x -= std::floor(x);
    return static_cast<int>(x * 16);
}

TEST(BlakeTest, RoundConstantsAreTheFractionalDigitsOfPi)
{
    std::string pi;
    for (int d = 0; d < 256; ++d) pi += "0123456789abcdef"[PiHexDigit(d)];
    ASSERT_EQ(pi.substr(0, 16), "243f6a8885a308d3");

    std::string big, small;
    unsigned char word[8];
    for (int i = 0; i < 16; ++i) {
        WriteBE64(word, blake_detail::kBigConstants[i]);
        big += x11test::EncodeHex(word, 8);
        WriteBE32(word, blake_detail::kSmallConstants[i]);
        small += x11test::EncodeHex(word, 4);
    }
    EXPECT_EQ(big, pi);                    // 1024 bits
    EXPECT_EQ(small, pi.substr(0, 128));   // 512 bits
}

// floor(frac(sqrt(p)) * 2^64), exactly: the largest x with (s + x / 2^64)^2 <= p, s = floor(sqrt(p)).
uint64_t SqrtFraction64(uint64_t p)
{
    uint64_t s = 0;
    while ((s + 1) * (s + 1) <= p) ++s;
    auto fits = [&](uint64_t x) {
        // (s * 2^64 + x)^2 <= p * 2^128, divided through by 2^64.
        const u128 sq = static_cast<u128>(x) * x;
        const u128 lhs = static_cast<u128>(2) * s * x + static_cast<uint64_t>(sq >> 64);
        const u128 rhs = static_cast<u128>(p - s * s) << 64;
        return lhs < rhs || (lhs == rhs && static_cast<uint64_t>(sq) == 0);
    };
    uint64_t x = 0;
    for (int bit = 63; bit >= 0; --bit) {
        if (fits(x | (uint64_t{1} << bit))) x |= uint64_t{1} << bit;
    }
    return x;
}

// The initial values are SHA-2's: fractional bits of the square roots of the first sixteen
// primes (first 8 primes: SHA-256/512; primes 9 to 16: SHA-384, and bits 33-64 for SHA-224).
TEST(BlakeTest, InitialValuesFollowTheShaTwoRule)
{
    const uint64_t primes[16] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
    BlakeSmallContext s224, s256;
    BlakeBigContext b384, b512;
    Blake224Init(&s224);
    Blake256Init(&s256);
    Blake384Init(&b384);
    Blake512Init(&b512);
    for (int i = 0; i < 8; ++i) {
        const uint64_t low = SqrtFraction64(primes[i]);
        const uint64_t high = SqrtFraction64(primes[i + 8]);
        EXPECT_EQ(b512.H[i], low) << i;
        EXPECT_EQ(s256.H[i], static_cast<uint32_t>(low >> 32)) << i;
        EXPECT_EQ(b384.H[i], high) << i;
        EXPECT_EQ(s224.H[i], static_cast<uint32_t>(high)) << i;
    }
    EXPECT_EQ(SqrtFraction64(2), 0x6A09E667F3BCC908u);  // the rule itself, pinned once
}

// ---- A plain bit-level model of the padding and counter rules ----
//
// Builds the padded message bit by bit, exactly as the padding rule reads, and gives each
// block the counter "message bits up to and including this block, or 0 when it holds none".
// The compression is a plain loop over a permutation table. prefix_bits pretends that many
// bits (a whole number of blocks) were hashed before without changing the chaining value,
// which is what a context with a preset counter does.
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

template <typename Word>
Bytes ModelBlake(const Word* iv, bool final_bit, size_t out_words, const Bytes& msg, unsigned ub, unsigned n,
                 u128 prefix_bits = 0)
{
    constexpr int w = sizeof(Word) * 8;
    constexpr size_t block_bits = 16 * w;
    const Word* c = nullptr;
    int rounds = 0, rot[4];
    if constexpr (w == 32) {
        c = blake_detail::kSmallConstants;
        rounds = 14;
        rot[0] = 16, rot[1] = 12, rot[2] = 8, rot[3] = 7;
    } else {
        c = blake_detail::kBigConstants;
        rounds = 16;
        rot[0] = 32, rot[1] = 25, rot[2] = 16, rot[3] = 11;
    }

    std::vector<bool> bits;
    for (unsigned char b : msg) {
        for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
    }
    for (unsigned i = 0; i < n; ++i) bits.push_back((ub >> (7 - i)) & 1);
    const size_t msg_bits = bits.size();
    const u128 length = prefix_bits + msg_bits;
    bits.push_back(true);
    while (bits.size() % block_bits != block_bits - 2 * w - 1) bits.push_back(false);
    bits.push_back(final_bit);
    for (int i = 2 * w - 1; i >= 0; --i) bits.push_back(static_cast<bool>((length >> i) & 1));

    auto rotr = [](Word x, int k) { return static_cast<Word>((x >> k) | (x << (w - k))); };
    Word h[8];
    for (int i = 0; i < 8; ++i) h[i] = iv[i];
    for (size_t start = 0; start < bits.size(); start += block_bits) {
        Word m[16] = {};
        for (size_t i = 0; i < block_bits; ++i) {
            if (bits[start + i]) m[i / w] |= static_cast<Word>(Word{1} << (w - 1 - i % w));
        }
        u128 counter = 0;
        if (start < msg_bits) counter = prefix_bits + std::min(msg_bits, start + block_bits);
        const Word t0 = static_cast<Word>(counter), t1 = static_cast<Word>(counter >> w);
        Word v[16] = {h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
                      c[0], c[1], c[2], c[3], static_cast<Word>(t0 ^ c[4]), static_cast<Word>(t0 ^ c[5]),
                      static_cast<Word>(t1 ^ c[6]), static_cast<Word>(t1 ^ c[7])};
        static const int lanes[8][4] = {{0, 4, 8, 12}, {1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15},
                                        {0, 5, 10, 15}, {1, 6, 11, 12}, {2, 7, 8, 13}, {3, 4, 9, 14}};
        for (int r = 0; r < rounds; ++r) {
            const unsigned char* s = kSigma[r % 10];
            for (int g = 0; g < 8; ++g) {
                Word &a = v[lanes[g][0]], &b = v[lanes[g][1]], &cc = v[lanes[g][2]], &d = v[lanes[g][3]];
                const int x = s[2 * g], y = s[2 * g + 1];
                a = a + b + (m[x] ^ c[y]);
                d = rotr(d ^ a, rot[0]);
                cc = cc + d;
                b = rotr(b ^ cc, rot[1]);
                a = a + b + (m[y] ^ c[x]);
                d = rotr(d ^ a, rot[2]);
                cc = cc + d;
                b = rotr(b ^ cc, rot[3]);
            }
        }
        for (int i = 0; i < 8; ++i) h[i] ^= v[i] ^ v[i + 8];
    }
    Bytes out(out_words * sizeof(Word));
    for (size_t i = 0; i < out_words; ++i) {
        for (size_t k = 0; k < sizeof(Word); ++k) {
            out[i * sizeof(Word) + k] = static_cast<unsigned char>(h[i] >> (w - 8 - 8 * k));
        }
    }
    return out;
}

template <typename Ctx, typename Word>
struct Member {
    x11test::Member<Ctx> ops;
    bool final_bit;
    size_t out_words;
};

template <typename Ctx, typename Word>
Bytes Digest(const Member<Ctx, Word>& m, const Bytes& msg, unsigned ub, unsigned n, Word preset_t0 = 0)
{
    Ctx ctx;
    m.ops.init(&ctx);
    ctx.T0 = preset_t0;
    m.ops.update(&ctx, msg.data(), msg.size());
    Bytes out(m.out_words * sizeof(Word));
    m.ops.add_bits_and_close(&ctx, ub, n, out.data());
    return out;
}

Bytes Pattern(size_t len)
{
    Bytes b(len);
    for (size_t i = 0; i < len; ++i) b[i] = static_cast<unsigned char>(i * 151 + 29);
    return b;
}

// Every buffered length around the one-block limit and the block boundaries, with every
// count of extra bits: the counter of a final block holding no message bit (exact blocks
// with n = 0), a last block holding only extra bits (exact blocks with n > 0), the final
// bit landing in the padding byte (55/111 bytes) and the spill into a second block (55/111
// bytes with n = 7, and more).
template <typename Ctx, typename Word>
void CheckBoundaries(const Member<Ctx, Word>& m, const Word* iv)
{
    constexpr size_t block = 16 * sizeof(Word);
    std::vector<size_t> lengths = {0, 1, block, 2 * block, 3 * block - 1, 3 * block + 1};
    for (size_t len = block - 12; len < block; ++len) lengths.push_back(len);
    for (size_t len = 2 * block - 12; len < 2 * block; ++len) lengths.push_back(len);
    for (size_t len : lengths) {
        const Bytes msg = Pattern(len);
        for (unsigned n = 0; n < 8; ++n) {
            const unsigned ub = 0xb5;
            EXPECT_EQ(x11test::EncodeHex(Digest(m, msg, ub, n).data(), m.out_words * sizeof(Word)),
                      x11test::EncodeHex(ModelBlake<Word>(iv, m.final_bit, m.out_words, msg, ub, n).data(),
                                         m.out_words * sizeof(Word)))
                << sizeof(Word) * 8 << "-bit words, " << m.out_words << " words out, len " << len << " n " << n;
        }
    }
}

struct Ivs {
    uint32_t s224[8], s256[8];
    uint64_t b384[8], b512[8];
    Ivs()
    {
        BlakeSmallContext s;
        BlakeBigContext b;
        Blake224Init(&s);
        std::copy(s.H, s.H + 8, s224);
        Blake256Init(&s);
        std::copy(s.H, s.H + 8, s256);
        Blake384Init(&b);
        std::copy(b.H, b.H + 8, b384);
        Blake512Init(&b);
        std::copy(b.H, b.H + 8, b512);
    }
};

const Member<BlakeSmallContext, uint32_t> k224{{Blake224Init, Blake224Update, Blake224Close, Blake224AddBitsAndClose},
                                               false, 7};
const Member<BlakeSmallContext, uint32_t> k256{{Blake256Init, Blake256Update, Blake256Close, Blake256AddBitsAndClose},
                                               true, 8};
const Member<BlakeBigContext, uint64_t> k384{{Blake384Init, Blake384Update, Blake384Close, Blake384AddBitsAndClose},
                                             false, 6};
const Member<BlakeBigContext, uint64_t> k512{{Blake512Init, Blake512Update, Blake512Close, Blake512AddBitsAndClose},
                                             true, 8};

TEST(BlakeTest, ModelReproducesKnownAnswers)
{
    // The model is only a judge if it agrees with the independent digests first.
    const Ivs ivs;
    size_t checked = 0;
    for (int width : {224, 256, 384, 512}) {
        for (const x11test::Vector& v : x11test::Load("blake", width)) {
            if (v.message.size() > 300) continue;
            Bytes got;
            if (width == 224) got = ModelBlake<uint32_t>(ivs.s224, false, 7, v.message, v.ub, v.n);
            if (width == 256) got = ModelBlake<uint32_t>(ivs.s256, true, 8, v.message, v.ub, v.n);
            if (width == 384) got = ModelBlake<uint64_t>(ivs.b384, false, 6, v.message, v.ub, v.n);
            if (width == 512) got = ModelBlake<uint64_t>(ivs.b512, true, 8, v.message, v.ub, v.n);
            EXPECT_EQ(got, v.digest) << width << " len " << v.message.size() << " n " << v.n;
            ++checked;
        }
    }
    EXPECT_GT(checked, 150u);
}

TEST(BlakeTest, PaddingAndCounterAtBlockBoundaries)
{
    const Ivs ivs;
    CheckBoundaries(k224, ivs.s224);
    CheckBoundaries(k256, ivs.s256);
    CheckBoundaries(k384, ivs.b384);
    CheckBoundaries(k512, ivs.b512);
}

// A low counter word that wraps while absorbing carries into the high word, and the length
// field and later counters include the carry. The context starts as if 2^w - 8B bits (one
// block short of the wrap) had been hashed.
TEST(BlakeTest, CounterCarriesIntoHighWord)
{
    const Ivs ivs;
    for (size_t len : {size_t{0}, size_t{5}, size_t{64}, size_t{100}, size_t{128}, size_t{200}, size_t{256}}) {
        const Bytes msg = Pattern(len);
        for (unsigned n : {0u, 3u}) {
            const uint32_t t0s = 0xFFFFFE00u;
            const uint64_t t0b = ~uint64_t{0} - 1023;
            EXPECT_EQ(Digest(k256, msg, 0x60, n, t0s),
                      ModelBlake<uint32_t>(ivs.s256, true, 8, msg, 0x60, n, t0s)) << len << " " << n;
            EXPECT_EQ(Digest(k224, msg, 0x60, n, t0s),
                      ModelBlake<uint32_t>(ivs.s224, false, 7, msg, 0x60, n, t0s)) << len << " " << n;
            EXPECT_EQ(Digest(k512, msg, 0x60, n, t0b),
                      ModelBlake<uint64_t>(ivs.b512, true, 8, msg, 0x60, n, t0b)) << len << " " << n;
            EXPECT_EQ(Digest(k384, msg, 0x60, n, t0b),
                      ModelBlake<uint64_t>(ivs.b384, false, 6, msg, 0x60, n, t0b)) << len << " " << n;
        }
    }
}

TEST(BlakeTest, ExtraBitsIgnoreTheLowBitsOfUb)
{
    const Bytes msg = Pattern(40);
    for (unsigned n = 1; n < 8; ++n) {
        const unsigned top = 0xA5u & (0xFF00u >> n);
        EXPECT_EQ(Digest(k512, msg, top, n), Digest(k512, msg, top | (0xFFu >> n) | 0x300u, n)) << n;
        EXPECT_EQ(Digest(k256, msg, top, n), Digest(k256, msg, top | (0xFFu >> n) | 0x300u, n)) << n;
        EXPECT_NE(Digest(k512, msg, top, n), Digest(k512, msg, top ^ (0x100u >> n), n)) << n;
    }
}

} // namespace
