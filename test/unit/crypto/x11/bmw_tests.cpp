#include "crypto/x11/bmw.h"

#include "compat/endian.h"
#include "x11_vectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

template <typename Ctx>
struct Member {
    x11test::Member<Ctx> ops;
    size_t digest_bytes;
};

const Member<BmwSmallContext> k224{{Bmw224Init, Bmw224Update, Bmw224Close, Bmw224AddBitsAndClose}, 28};
const Member<BmwSmallContext> k256{{Bmw256Init, Bmw256Update, Bmw256Close, Bmw256AddBitsAndClose}, 32};
const Member<BmwBigContext> k384{{Bmw384Init, Bmw384Update, Bmw384Close, Bmw384AddBitsAndClose}, 48};
const Member<BmwBigContext> k512{{Bmw512Init, Bmw512Update, Bmw512Close, Bmw512AddBitsAndClose}, 64};

TEST(BmwTest, KnownAnswersWideMembers)
{
    EXPECT_EQ(x11test::CheckMember<BmwBigContext>("bmw", 384, k384.ops), 49u);
    EXPECT_EQ(x11test::CheckMember<BmwBigContext>("bmw", 512, k512.ops), 49u);
}

TEST(BmwTest, KnownAnswersNarrowMembers)
{
    EXPECT_EQ(x11test::CheckMember<BmwSmallContext>("bmw", 224, k224.ops), 49u);
    EXPECT_EQ(x11test::CheckMember<BmwSmallContext>("bmw", 256, k256.ops), 49u);
}

TEST(BmwTest, EmptyMessageBmw256IsThePublishedDigest)
{
    BmwSmallContext ctx;
    Bmw256Init(&ctx);
    Bytes out(32);
    Bmw256Close(&ctx, out.data());
    EXPECT_EQ(x11test::EncodeHex(out.data(), out.size()),
              "82cac4bf6f4c2b41fbcc0e0984e9d8b76d7662f8e1789cdfbd85682acc55577a");
}

// Initial values are runs of consecutive bytes when the words are written big-endian:
// 0x00.. for BMW-224, 0x40.. for BMW-256, 0x00.. for BMW-384 and 0x80.. for BMW-512.
TEST(BmwTest, InitialValuesAreByteRuns)
{
    auto check = [](const auto& h, unsigned first) {
        unsigned char bytes[16 * 8];
        const size_t w = sizeof(h[0]);
        for (size_t i = 0; i < 16; ++i) {
            if (w == 4) WriteBE32(bytes + 4 * i, static_cast<uint32_t>(h[i]));
            else WriteBE64(bytes + 8 * i, static_cast<uint64_t>(h[i]));
        }
        for (size_t i = 0; i < 16 * w; ++i) EXPECT_EQ(bytes[i], first + i) << w << "-byte words, byte " << i;
    };
    BmwSmallContext s;
    BmwBigContext b;
    Bmw224Init(&s);
    check(s.H, 0x00);
    Bmw256Init(&s);
    check(s.H, 0x40);
    Bmw384Init(&b);
    check(b.H, 0x00);
    Bmw512Init(&b);
    check(b.H, 0x80);
}

Bytes Pattern(size_t len, unsigned seed)
{
    Bytes b(len);
    for (size_t i = 0; i < len; ++i) b[i] = static_cast<unsigned char>(i * 167 + seed);
    return b;
}

// Closing equals hashing the padded message as plain whole blocks and then one block of the
// chaining value under the constant chaining value (word i = 0xaa..a0 + i), keeping the tail.
// The padding is built here bit by bit: the message, the extra bits, a 1 bit, zeros up to
// 64 bits short of a block boundary, the bit length (extra bits included) little-endian.
// This pins the spill into a second block, the length field and the output words for every
// buffered length around the boundaries and every count of extra bits.
template <typename Ctx>
void CheckPadding(const Member<Ctx>& m)
{
    using Word = std::remove_reference_t<decltype(Ctx{}.H[0])>;
    constexpr size_t block = sizeof(Ctx{}.buf);
    std::vector<size_t> lengths = {0, 1, block, 2 * block, 3 * block + 5};
    for (size_t len = block - 10; len < block; ++len) lengths.push_back(len);
    for (size_t len = 2 * block - 10; len < 2 * block; ++len) lengths.push_back(len);
    for (size_t len : lengths) {
        for (unsigned n = 0; n < 8; ++n) {
            const Bytes msg = Pattern(len, 11 * n + 3);
            const unsigned ub = 0x6d;

            Ctx ctx;
            m.ops.init(&ctx);
            m.ops.update(&ctx, msg.data(), msg.size());
            Bytes got(m.digest_bytes);
            m.ops.add_bits_and_close(&ctx, ub, n, got.data());

            Bytes padded = msg;
            const unsigned char extra = static_cast<unsigned char>(ub & (0xFF00u >> n));
            padded.push_back(static_cast<unsigned char>(extra | (0x80u >> n)));
            while (padded.size() % block != block - 8) padded.push_back(0);
            unsigned char length[8];
            WriteLE64(length, 8 * static_cast<uint64_t>(len) + n);
            padded.insert(padded.end(), length, length + 8);

            Ctx plain;
            m.ops.init(&plain);
            m.ops.update(&plain, padded.data(), padded.size());
            ASSERT_EQ(plain.ptr, 0u);
            unsigned char chain[block];
            for (size_t i = 0; i < 16; ++i) {
                if (sizeof(Word) == 4) WriteLE32(chain + 4 * i, static_cast<uint32_t>(plain.H[i]));
                else WriteLE64(chain + 8 * i, static_cast<uint64_t>(plain.H[i]));
            }
            for (size_t i = 0; i < 16; ++i) plain.H[i] = static_cast<Word>(0xaaaaaaaaaaaaaaa0u + i);
            m.ops.update(&plain, chain, block);
            Bytes want(m.digest_bytes);
            const size_t words = m.digest_bytes / sizeof(Word);
            for (size_t i = 0; i < words; ++i) {
                const Word r = plain.H[16 - words + i];
                if (sizeof(Word) == 4) WriteLE32(want.data() + 4 * i, static_cast<uint32_t>(r));
                else WriteLE64(want.data() + 8 * i, static_cast<uint64_t>(r));
            }
            EXPECT_EQ(x11test::EncodeHex(got.data(), got.size()), x11test::EncodeHex(want.data(), want.size()))
                << m.digest_bytes * 8 << " len " << len << " n " << n;
        }
    }
}

TEST(BmwTest, PaddingSpillLengthAndFinalCompression)
{
    CheckPadding(k224);
    CheckPadding(k256);
    CheckPadding(k384);
    CheckPadding(k512);
}

// Any split of a message into Updates, on a context reused after a close, gives the digest
// of one Update on a fresh context; dst bytes beyond the digest stay untouched. (The wide
// members also go through this in the known-answer checker.)
template <typename Ctx>
void CheckSplits(const Member<Ctx>& m)
{
    std::mt19937 rng(static_cast<unsigned>(m.digest_bytes));
    Ctx reused;
    m.ops.init(&reused);
    for (size_t len = 0; len <= 300; len += (len < 140 ? 1 : 37)) {
        const Bytes msg = Pattern(len, static_cast<unsigned>(len));
        Ctx fresh;
        m.ops.init(&fresh);
        m.ops.update(&fresh, msg.data(), len);
        Bytes whole(m.digest_bytes + 4, 0xa5);
        m.ops.close(&fresh, whole.data());
        for (size_t i = m.digest_bytes; i < whole.size(); ++i) ASSERT_EQ(whole[i], 0xa5);

        size_t pos = 0;
        while (pos < len) {
            const size_t step = std::uniform_int_distribution<size_t>(0, len - pos)(rng);
            m.ops.update(&reused, msg.data() + pos, step);
            pos += step;
        }
        Bytes split(m.digest_bytes + 4, 0xa5);
        m.ops.add_bits_and_close(&reused, 0xff, 0, split.data());
        EXPECT_EQ(split, whole) << m.digest_bytes * 8 << " len " << len;
    }
}

TEST(BmwTest, SplitsAndReuseAfterClose)
{
    CheckSplits(k224);
    CheckSplits(k256);
    CheckSplits(k384);
    CheckSplits(k512);
}

template <typename Ctx>
Bytes Digest(const Member<Ctx>& m, const Bytes& msg, unsigned ub, unsigned n)
{
    Ctx ctx;
    m.ops.init(&ctx);
    m.ops.update(&ctx, msg.data(), msg.size());
    Bytes out(m.digest_bytes);
    m.ops.add_bits_and_close(&ctx, ub, n, out.data());
    return out;
}

TEST(BmwTest, ExtraBitsIgnoreTheLowBitsOfUb)
{
    const Bytes msg = Pattern(40, 1);
    for (unsigned n = 1; n < 8; ++n) {
        const unsigned top = 0x5Au & (0xFF00u >> n);
        EXPECT_EQ(Digest(k256, msg, top, n), Digest(k256, msg, top | (0xFFu >> n) | 0x700u, n)) << n;
        EXPECT_EQ(Digest(k512, msg, top, n), Digest(k512, msg, top | (0xFFu >> n) | 0x700u, n)) << n;
        EXPECT_NE(Digest(k512, msg, top, n), Digest(k512, msg, top ^ (0x100u >> n), n)) << n;
    }
}

} // namespace
