#include "crypto/x11/groestl.h"

#include "crypto/x11/aes_round.h"
#include "crypto/x11/gf256_reference.h"
#include "crypto/x11/x11_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(GroestlTest, KnownAnswersEveryWidth)
{
    using Small = x11test::Member<GroestlSmallContext>;
    using Big = x11test::Member<GroestlBigContext>;
    EXPECT_GT(x11test::CheckMember("groestl", 224,
                                   Small{Groestl224Init, Groestl224Update, Groestl224Close, Groestl224AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("groestl", 256,
                                   Small{Groestl256Init, Groestl256Update, Groestl256Close, Groestl256AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("groestl", 384,
                                   Big{Groestl384Init, Groestl384Update, Groestl384Close, Groestl384AddBitsAndClose}),
              0u);
    EXPECT_GT(x11test::CheckMember("groestl", 512,
                                   Big{Groestl512Init, Groestl512Update, Groestl512Close, Groestl512AddBitsAndClose}),
              0u);
}

const x11test::Member<GroestlBigContext> kGroestl384{Groestl384Init, Groestl384Update, Groestl384Close,
                                                     Groestl384AddBitsAndClose};
const x11test::Member<GroestlBigContext> kGroestl512{Groestl512Init, Groestl512Update, Groestl512Close,
                                                     Groestl512AddBitsAndClose};

TEST(GroestlTest, KnownAnswersOnThePortableForm)
{
    x11test::PortableOnly scope(groestl_detail::SetPortableOnly);
    EXPECT_GT(x11test::CheckMember("groestl", 384, kGroestl384), 0u);
    EXPECT_GT(x11test::CheckMember("groestl", 512, kGroestl512), 0u);
}

TEST(GroestlTest, AcceleratedFormMatchesPortable)
{
    if (!groestl_detail::HasAccelerated()) GTEST_SKIP() << "no accelerated Groestl on this processor";
    x11test::ExpectFastMatchesPortable("groestl", kGroestl384, 48, groestl_detail::SetPortableOnly);
    x11test::ExpectFastMatchesPortable("groestl", kGroestl512, 64, groestl_detail::SetPortableOnly);
}

// Where the AVX2 form is the fastest, the 128-bit AES-NI form below it is the fallback of
// older processors and must hold to the same digests.
TEST(GroestlTest, NarrowAcceleratedFormMatchesPortable)
{
    if (!groestl_detail::HasNarrow()) GTEST_SKIP() << "no second accelerated Groestl on this processor";
    x11test::PortableOnly narrow(groestl_detail::SetNarrowOnly);
    EXPECT_GT(x11test::CheckMember("groestl", 384, kGroestl384), 0u);
    EXPECT_GT(x11test::CheckMember("groestl", 512, kGroestl512), 0u);
    x11test::ExpectFastMatchesPortable("groestl", kGroestl384, 48, groestl_detail::SetPortableOnly);
    x11test::ExpectFastMatchesPortable("groestl", kGroestl512, 64, groestl_detail::SetPortableOnly);
}

// Table k maps a row-k byte x to the MixBytes column k of S(x): byte r of T_k[x] is B[r][k]·S(x),
// where B is the circulant matrix with first row (02, 02, 03, 04, 05, 03, 05, 07), each row the
// one above rotated right by one place.
TEST(GroestlTest, TablesFollowFromSboxAndMixBytes)
{
    const uint8_t first_row[8] = {2, 2, 3, 4, 5, 3, 5, 7};
    const auto sbox = gf256::Sbox();
    for (int k = 0; k < 8; ++k) {
        for (int x = 0; x < 256; ++x) {
            uint64_t want = 0;
            for (int r = 0; r < 8; ++r) want |= uint64_t{gf256::Mul(first_row[(k - r + 8) % 8], sbox[x])} << (8 * r);
            ASSERT_EQ(kGroestlTables.t[k][x], want) << "T" << k << "[" << x << "]";
        }
    }
    EXPECT_EQ(kGroestlTables.t[0][0], 0xc6a597f4a5f432c6u);
    EXPECT_EQ(kGroestlTables.t[1][0], 0xa597f4a5f432c6c6u);
}

} // namespace
