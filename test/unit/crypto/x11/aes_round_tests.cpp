#include "crypto/x11/aes_round.h"

#include "crypto/x11/gf256_reference.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(AesRoundTest, SboxIsTheFips197Sbox)
{
    const auto sbox = gf256::Sbox();
    for (int a = 0; a < 256; ++a) EXPECT_EQ(aes::kSbox[a], sbox[a]) << a;
    // FIPS 197 figure 7 corners, in case the reference itself were wrong.
    EXPECT_EQ(aes::kSbox[0x00], 0x63);
    EXPECT_EQ(aes::kSbox[0x53], 0xed);
    EXPECT_EQ(aes::kSbox[0xff], 0x16);
}

TEST(AesRoundTest, GfMulAgreesWithReferenceOnAllPairs)
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(aes::GfMul(a, b), gf256::Mul(a, b)) << a << " * " << b;
        }
    }
}

// T_k[a] is the MixColumns column k applied to S(a) placed in row k: byte r of T_k[a] is
// M[r][k]·S(a) with M the circulant FIPS 197 matrix whose first row is (02, 03, 01, 01).
TEST(AesRoundTest, TablesFollowFromSboxAndMixColumns)
{
    const uint8_t first_row[4] = {2, 3, 1, 1};
    const auto sbox = gf256::Sbox();
    for (int k = 0; k < 4; ++k) {
        for (int a = 0; a < 256; ++a) {
            uint32_t want = 0;
            for (int r = 0; r < 4; ++r) want |= uint32_t{gf256::Mul(first_row[(k - r + 4) % 4], sbox[a])} << (8 * r);
            ASSERT_EQ(aes::kRoundTables.t[k][a], want) << "T" << k << "[" << a << "]";
        }
    }
}

// FIPS 197 appendix B: the state at the start of rounds 1 and 2 and after their SubBytes,
// ShiftRows and MixColumns (before the round key is added).
TEST(AesRoundTest, RoundMatchesFips197Example)
{
    struct Case {
        unsigned char in[16];
        unsigned char want[16];
    };
    const Case cases[] = {
        {{0x19, 0x3d, 0xe3, 0xbe, 0xa0, 0xf4, 0xe2, 0x2b, 0x9a, 0xc6, 0x8d, 0x2a, 0xe9, 0xf8, 0x48, 0x08},
         {0x04, 0x66, 0x81, 0xe5, 0xe0, 0xcb, 0x19, 0x9a, 0x48, 0xf8, 0xd3, 0x7a, 0x28, 0x06, 0x26, 0x4c}},
        {{0xa4, 0x9c, 0x7f, 0xf2, 0x68, 0x9f, 0x35, 0x2b, 0x6b, 0x5b, 0xea, 0x43, 0x02, 0x6a, 0x50, 0x49},
         {0x58, 0x4d, 0xca, 0xf1, 0x1b, 0x4b, 0x5a, 0xac, 0xdb, 0xe7, 0xca, 0xa8, 0x1b, 0x6b, 0xb0, 0xe5}},
    };
    for (const Case& c : cases) {
        uint32_t x[4];
        std::memcpy(x, c.in, 16);
        aes::Round(x[0], x[1], x[2], x[3], x[0], x[1], x[2], x[3]);
        EXPECT_EQ(std::memcmp(x, c.want, 16), 0);
    }
}

} // namespace
