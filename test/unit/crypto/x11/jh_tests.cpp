#include "crypto/x11/jh.h"

#include "x11_paths.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

TEST(JhTest, KnownAnswersEveryWidth)
{
    EXPECT_GT(x11test::CheckMember<JhContext>("jh", 224, {Jh224Init, Jh224Update, Jh224Close, Jh224AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<JhContext>("jh", 256, {Jh256Init, Jh256Update, Jh256Close, Jh256AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<JhContext>("jh", 384, {Jh384Init, Jh384Update, Jh384Close, Jh384AddBitsAndClose}), 0u);
    EXPECT_GT(x11test::CheckMember<JhContext>("jh", 512, {Jh512Init, Jh512Update, Jh512Close, Jh512AddBitsAndClose}), 0u);
}

const x11test::Member<JhContext> kJhMembers[] = {
    {Jh224Init, Jh224Update, Jh224Close, Jh224AddBitsAndClose},
    {Jh256Init, Jh256Update, Jh256Close, Jh256AddBitsAndClose},
    {Jh384Init, Jh384Update, Jh384Close, Jh384AddBitsAndClose},
    {Jh512Init, Jh512Update, Jh512Close, Jh512AddBitsAndClose},
};
const int kJhWidths[] = {224, 256, 384, 512};

TEST(JhTest, KnownAnswersOnThePortableForm)
{
    x11test::PortableOnly scope(jh_detail::SetPortableOnly);
    for (int i = 0; i < 4; ++i) EXPECT_GT(x11test::CheckMember("jh", kJhWidths[i], kJhMembers[i]), 0u);
}

TEST(JhTest, AcceleratedFormMatchesPortable)
{
    if (!jh_detail::HasAccelerated()) GTEST_SKIP() << "no accelerated JH on this processor";
    for (int i = 0; i < 4; ++i) {
        x11test::ExpectFastMatchesPortable("jh", kJhMembers[i], kJhWidths[i] / 8, jh_detail::SetPortableOnly);
    }
}

// Where the AVX encoding is the fastest, the SSE2 encoding below it serves older processors
// and must hold to the same digests.
TEST(JhTest, NarrowAcceleratedFormMatchesPortable)
{
    if (!jh_detail::HasNarrow()) GTEST_SKIP() << "no second accelerated JH on this processor";
    x11test::PortableOnly narrow(jh_detail::SetNarrowOnly);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(x11test::CheckMember("jh", kJhWidths[i], kJhMembers[i]), 0u);
        x11test::ExpectFastMatchesPortable("jh", kJhMembers[i], kJhWidths[i] / 8, jh_detail::SetPortableOnly);
    }
}

// A plain model of JH in its defining form: the state as 4-bit elements, S-boxes from
// tables, the pair-wise linear layer and the permutation P_d, with explicit grouping.
// It shares nothing with the bit-slice code, so it checks the stored tables independently.
using Elements = std::vector<int>;

const int kS[2][16] = {{9, 0, 4, 11, 13, 12, 3, 15, 1, 10, 2, 6, 7, 5, 8, 14},
                       {3, 12, 6, 13, 5, 7, 1, 9, 15, 2, 0, 4, 11, 10, 14, 8}};

void ModelLinear(int& a, int& b)
{
    auto bit = [](int v, int i) { return (v >> (3 - i)) & 1; }; // bit 0 is the top bit
    int a0 = bit(a, 0), a1 = bit(a, 1), a2 = bit(a, 2), a3 = bit(a, 3);
    int b0 = bit(b, 0), b1 = bit(b, 1), b2 = bit(b, 2), b3 = bit(b, 3);
    b0 ^= a1; b1 ^= a2; b2 ^= a3 ^ a0; b3 ^= a0;
    a0 ^= b1; a1 ^= b2; a2 ^= b3 ^ b0; a3 ^= b0;
    a = a0 << 3 | a1 << 2 | a2 << 1 | a3;
    b = b0 << 3 | b1 << 2 | b2 << 1 | b3;
}

// P_d = phi o P' o pi on 2^d elements.
Elements ModelPermute(const Elements& a)
{
    const size_t n = a.size();
    Elements b = a;
    for (size_t i = 0; i < n / 4; ++i) std::swap(b[4 * i + 2], b[4 * i + 3]);
    Elements c(n);
    for (size_t i = 0; i < n / 2; ++i) {
        c[i] = b[2 * i];
        c[i + n / 2] = b[2 * i + 1];
    }
    for (size_t i = n / 2; i < n; i += 2) std::swap(c[i], c[i + 1]);
    return c;
}

Elements ModelRound(Elements a, const std::vector<int>& cbits)
{
    for (size_t i = 0; i < a.size(); ++i) a[i] = kS[cbits[i]][a[i]];
    for (size_t i = 0; i < a.size(); i += 2) ModelLinear(a[i], a[i + 1]);
    return ModelPermute(a);
}

// C0..C41 as bit strings, top bit first.
std::vector<std::vector<int>> ModelConstants()
{
    using boost::multiprecision::cpp_int;
    const cpp_int root = boost::multiprecision::sqrt(cpp_int(2) << 512); // sqrt(2) * 2^256
    std::vector<int> c(256);
    for (int i = 0; i < 256; ++i) c[i] = static_cast<int>(bit_test(root, 255 - i));
    std::vector<std::vector<int>> out{c};
    for (int r = 1; r < 42; ++r) {
        Elements e(64);
        for (int i = 0; i < 64; ++i) e[i] = c[4 * i] << 3 | c[4 * i + 1] << 2 | c[4 * i + 2] << 1 | c[4 * i + 3];
        e = ModelRound(e, std::vector<int>(64, 0));
        for (int i = 0; i < 64; ++i)
            for (int k = 0; k < 4; ++k) c[4 * i + k] = (e[i] >> (3 - k)) & 1;
        out.push_back(c);
    }
    return out;
}

using State = std::array<unsigned char, 128>;

State ModelE8(const State& h)
{
    auto hbit = [&](int i) { return (h[i / 8] >> (7 - i % 8)) & 1; };
    Elements a(256);
    for (int j = 0; j < 128; ++j) {
        a[2 * j] = hbit(j) << 3 | hbit(j + 256) << 2 | hbit(j + 512) << 1 | hbit(j + 768);
        a[2 * j + 1] = hbit(j + 128) << 3 | hbit(j + 384) << 2 | hbit(j + 640) << 1 | hbit(j + 896);
    }
    static const auto constants = ModelConstants();
    for (int r = 0; r < 42; ++r) a = ModelRound(a, constants[r]);
    State out{};
    auto put = [&](int i, int v) { out[i / 8] |= static_cast<unsigned char>(v << (7 - i % 8)); };
    for (int j = 0; j < 128; ++j) {
        for (int k = 0; k < 4; ++k) {
            put(j + 256 * k, (a[2 * j] >> (3 - k)) & 1);
            put(j + 128 + 256 * k, (a[2 * j + 1] >> (3 - k)) & 1);
        }
    }
    return out;
}

// The bit-slice table: bit e of C(r) goes to the slot holding element e in round r. Even
// slots stay put; odd slot j moves to j ^ 2^(r mod 7) while the permutation moves the element.
TEST(JhTest, RoundConstantsFollowFromSquareRootOfTwo)
{
    const auto constants = ModelConstants();
    Elements where(256); // element position -> slot (slot < 128 even part, else odd part)
    for (int j = 0; j < 128; ++j) {
        where[2 * j] = j;
        where[2 * j + 1] = 128 + j;
    }
    Elements ids(256);
    for (int i = 0; i < 256; ++i) ids[i] = i;
    const Elements moved = ModelPermute(ids); // moved[new] = old
    for (int r = 0; r < 42; ++r) {
        uint64_t words[4] = {};
        for (int e = 0; e < 256; ++e) {
            const int slot = where[e];
            const int part = slot / 128, j = slot % 128;
            // Bit j of a 128-bit part, top bit first, held byte-reversed in 64-bit halves.
            const int half = j / 64, byte = (j % 64) / 8, bit = 7 - j % 8;
            words[2 * part + half] |= uint64_t(constants[r][e]) << (8 * byte + bit);
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(kJhRoundConstants[r][k], words[k]) << "round " << r << " word " << k;
        Elements next(256);
        for (int pos = 0; pos < 256; ++pos) {
            const int old = moved[pos];
            int slot = where[old];
            if (slot >= 128) slot = 128 + ((slot - 128) ^ (1 << (r % 7)));
            next[pos] = slot;
        }
        where = next;
    }
    // After 42 rounds every element is back where the grouping put it.
    for (int j = 0; j < 128; ++j) {
        EXPECT_EQ(where[2 * j], j);
        EXPECT_EQ(where[2 * j + 1], 128 + j);
    }
}

// H(0) of each width is F8 of (width as 16 big-endian bits, then zeros) with a zero block.
TEST(JhTest, InitialValuesFollowFromTheirDefinition)
{
    const std::pair<unsigned, void (*)(JhContext*)> members[] = {
        {224, Jh224Init}, {256, Jh256Init}, {384, Jh384Init}, {512, Jh512Init}};
    for (const auto& [bits, init] : members) {
        State h{};
        h[0] = static_cast<unsigned char>(bits >> 8);
        h[1] = static_cast<unsigned char>(bits);
        const State h0 = ModelE8(h); // the zero block changes nothing on either side
        JhContext ctx;
        init(&ctx);
        EXPECT_EQ(ctx.ptr, 0u);
        EXPECT_EQ(ctx.block_count, 0u);
        unsigned char stored[128];
        for (int i = 0; i < 128; ++i) stored[i] = static_cast<unsigned char>(ctx.H[i / 8] >> (8 * (i % 8)));
        EXPECT_EQ(x11test::EncodeHex(stored, 128), x11test::EncodeHex(h0.data(), 128)) << "JH-" << bits;
    }
    JhContext ctx;
    Jh512Init(&ctx);
    EXPECT_EQ(ctx.H[0] & 0xffffffff, 0x964bd16fu); // bytes 6f d1 4b 96
}

// The whole hash in its defining form: bit-level padding (a 1 bit, 383 + (-bitlen mod 512)
// zero bits, the 128-bit length) and F8 over each block with the model E8.
std::vector<unsigned char> ModelHash(unsigned bits, const std::vector<unsigned char>& msg, unsigned ub, unsigned n)
{
    std::vector<int> m;
    for (unsigned char b : msg)
        for (int i = 7; i >= 0; --i) m.push_back((b >> i) & 1);
    for (unsigned i = 0; i < n; ++i) m.push_back((ub >> (7 - i)) & 1);
    const uint64_t bitlen = m.size();
    m.push_back(1);
    const size_t zeros = 383 + (512 - bitlen % 512) % 512;
    m.insert(m.end(), zeros, 0);
    for (int i = 127; i >= 0; --i) m.push_back(i < 64 ? static_cast<int>((bitlen >> i) & 1) : 0);
    EXPECT_EQ(m.size() % 512, 0u);

    State h{};
    h[0] = static_cast<unsigned char>(bits >> 8);
    h[1] = static_cast<unsigned char>(bits);
    h = ModelE8(h);
    for (size_t blk = 0; blk < m.size(); blk += 512) {
        unsigned char block[64] = {};
        for (int i = 0; i < 512; ++i) block[i / 8] |= static_cast<unsigned char>(m[blk + i] << (7 - i % 8));
        for (int i = 0; i < 64; ++i) h[i] ^= block[i];
        h = ModelE8(h);
        for (int i = 0; i < 64; ++i) h[64 + i] ^= block[i];
    }
    return std::vector<unsigned char>(h.end() - bits / 8, h.end());
}

// Extra bits after a whole number of blocks take two padding blocks; the known answers only
// add bits to partial blocks, so the model covers that branch and a few others.
TEST(JhTest, PaddingMatchesTheDefiningForm)
{
    struct Member {
        unsigned bits;
        void (*init)(JhContext*);
        void (*close)(JhContext*, unsigned, unsigned, void*);
    };
    const Member members[] = {{224, Jh224Init, Jh224AddBitsAndClose}, {512, Jh512Init, Jh512AddBitsAndClose}};
    std::mt19937 rng(3);
    for (const Member& member : members) {
        const unsigned bits = member.bits;
        for (size_t len : {0u, 47u, 48u, 63u, 64u, 128u}) {
            for (unsigned n : {0u, 1u, 5u, 7u}) {
                std::vector<unsigned char> msg(len);
                for (auto& b : msg) b = static_cast<unsigned char>(rng());
                const unsigned ub = rng() & 0xff;
                JhContext ctx;
                member.init(&ctx);
                Jh512Update(&ctx, msg.data(), msg.size()); // every member absorbs alike
                unsigned char out[64];
                member.close(&ctx, ub, n, out);
                const auto want = ModelHash(bits, msg, ub, n);
                EXPECT_EQ(x11test::EncodeHex(out, bits / 8), x11test::EncodeHex(want.data(), want.size()))
                    << "JH-" << bits << " len " << len << " n " << n;
            }
        }
    }
}

} // namespace
