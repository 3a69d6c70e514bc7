/*
 * Checks CBigNum arithmetic, its conversions from and to uint256, 64-bit integers and hex text,
 * and the compact form of a size byte, a sign bit and a 23-bit mantissa. Many expected values are
 * built with Pow2 or FromHex, so a fault in shifting or in uint256 construction shows up in
 * several tests at once. One test runs seeded random values against arith_uint256 as a second
 * implementation. Refusals go through ExpectThrowsText, which compares the whole exception text.
 */
#include "primitives/bignum.h"

#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>

// Stays outside the unnamed namespace because GoogleTest finds PrintTo through the namespace of
// the printed type.
void PrintTo(const CBigNum& v, std::ostream* os) { *os << "0x" << v.GetHex(); }

namespace {

CBigNum Pow2(unsigned int bits) { return CBigNum(1) << bits; }

// Goes through uint256, so it can only give non-negative values of at most 256 bits; larger ones
// are built with Pow2.
CBigNum FromHex(const std::string& hex)
{
    return CBigNum(uint256S(hex));
}

// Compares by content, since one side is a std::string. An exception of another type is not caught
// here and fails the calling test.
void ExpectThrowsText(const std::function<void()>& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no bignum_error, expected \"" << text << "\"";
    } catch (const bignum_error& e) {
        EXPECT_EQ(e.what(), text);
    }
}

TEST(BigNum, Uint256RoundTripKeepsTheTopBitAsMagnitude)
{
    uint256 top;
    // Byte 31 is the most significant, so this is 2^255, whose top bit must not be read as a sign.
    top.begin()[31] = 0x80;
    const CBigNum n(top);
    EXPECT_FALSE(n.IsNegative());
    EXPECT_EQ(n, Pow2(255));
    EXPECT_EQ(n.getuint256(), top);

    const uint256 mixed = uint256S("ff00000000000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(CBigNum(mixed).getuint256(), mixed);
    EXPECT_EQ(CBigNum(mixed), (CBigNum(0xff) << 248) + CBigNum(1));
}

TEST(BigNum, GetUint256IsTheLow256BitsOfTheMagnitude)
{
    EXPECT_EQ(CBigNum().getuint256(), uint256());
    EXPECT_EQ(CBigNum(-5).getuint256(), uint256S("05"));
    EXPECT_EQ((Pow2(256) + CBigNum(7)).getuint256(), uint256S("07"));
    // 2^300 lies above the low 256 bits and drops out, while 2^255 is kept.
    EXPECT_EQ((Pow2(300) + Pow2(255)).getuint256(), CBigNum(Pow2(255)).getuint256());
}

TEST(BigNum, SixtyFourBitConstructionIsExact)
{
    struct Case {
        int64_t value;
        const char* hex;
    };
    // The minimum has the magnitude 2^63, one more than int64_t can hold, so it cannot be negated
    // in that type.
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        {0x7f, "7f"},
        {0x80, "80"},
        {0x123456789abcdef0, "123456789abcdef0"},
        {std::numeric_limits<int64_t>::max(), "7fffffffffffffff"},
        {-1, "-1"},
        {-0x80, "-80"},
        {std::numeric_limits<int64_t>::min(), "-8000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CBigNum(c.value).GetHex(), c.hex) << c.value;
    }
    EXPECT_EQ(CBigNum(0xffffffffu).GetHex(), "ffffffff");
    // Sixteen digits need an unsigned long of 64 bits.
    EXPECT_EQ(CBigNum(std::numeric_limits<unsigned long>::max()).GetHex(), "ffffffffffffffff");
}

TEST(BigNum, CompactFormsKeepSignAndSize)
{
    CBigNum negative;
    negative.SetCompact(0x04923456);
    // Size 4 scales the mantissa by 256^(4-3). In 0x923456 the bit 0x800000 is the sign, which
    // leaves -0x123456 * 256.
    EXPECT_EQ(negative, CBigNum(-0x12345600));
    EXPECT_EQ(negative.GetCompact(), 0x04923456u);

    // A mantissa of 0x800000 would read as negative, so it moves down one byte and the size goes
    // from 1 to 2.
    EXPECT_EQ(CBigNum(0x80).GetCompact(), 0x02008000u);
    EXPECT_EQ(CBigNum(0).GetCompact(), 0u);

    // No truncation at 256 bits and no overflow: size 0x23 with mantissa 1 is exactly 2^256.
    CBigNum big;
    big.SetCompact(0x23000001);
    EXPECT_EQ(big, Pow2(256));
    EXPECT_EQ(big.GetCompact(), 0x21010000u);  // the shortest form of 2^256
    big.SetCompact(0xff7fffff);
    EXPECT_EQ(big, CBigNum(0x7fffff) << (8 * (0xff - 3)));

    // The sign bit on a zero mantissa stays zero, and small sizes shift the mantissa out.
    CBigNum zero;
    zero.SetCompact(0x01803456);
    EXPECT_FALSE(zero.IsNegative());
    EXPECT_EQ(zero, CBigNum(0));
    CBigNum small;
    small.SetCompact(0x01123456);
    EXPECT_EQ(small, CBigNum(0x12));
    small.SetCompact(0x02123456);
    EXPECT_EQ(small, CBigNum(0x1234));
}

// For non-negative values below 2^256 the compact forms must agree with arith_uint256's,
// which the proof-of-work checks use for the same targets.
TEST(BigNum, CompactAgreesWithArith256BelowTwoTo256)
{
    std::mt19937_64 rng(20240601);
    for (int i = 0; i < 2000; i++) {
        uint256 v;
        const int width = static_cast<int>(rng() % 33);
        for (int b = 0; b < width; b++) v.begin()[b] = static_cast<unsigned char>(rng());
        const arith_uint256 a = UintToArith256(v);
        const CBigNum n(v);
        ASSERT_EQ(n.GetCompact(), a.GetCompact()) << v.GetHex();

        // Decoding: every compact that arith_uint256 reads without overflow or sign.
        const uint32_t compact = static_cast<uint32_t>(rng()) & 0x207fffffu;
        bool negative = false;
        bool overflow = false;
        arith_uint256 decoded;
        decoded.SetCompact(compact, &negative, &overflow);
        if (overflow || negative) continue;
        CBigNum bn;
        bn.SetCompact(compact);
        ASSERT_EQ(bn.getuint256(), ArithToUint256(decoded)) << std::hex << compact;
        ASSERT_EQ(bn.GetCompact(), decoded.GetCompact()) << std::hex << compact;
    }
}

TEST(BigNum, BlockWorkOfTheOriginalDifficulty)
{
    CBigNum target;
    target.SetCompact(0x1d00ffff);
    // The target is 0xffff * 2^208, so the quotient is about 2^48 / 0xffff, which is 2^32 + 2^16 +
    // 1 after truncation.
    EXPECT_EQ(Pow2(256) / (target + CBigNum(1)), FromHex("100010001"));
}

TEST(BigNum, ArithmeticLeavesOperandsAndTruncatesTowardZero)
{
    const CBigNum a(-7);
    const CBigNum b(2);
    EXPECT_EQ(a + b, CBigNum(-5));
    EXPECT_EQ(a * b, CBigNum(-14));
    EXPECT_EQ(a / b, CBigNum(-3));
    EXPECT_EQ(CBigNum(7) / b, CBigNum(3));
    EXPECT_EQ(b << 300, Pow2(301));
    EXPECT_EQ(a, CBigNum(-7));
    EXPECT_EQ(b, CBigNum(2));

    CBigNum c(10);
    c += CBigNum(5);
    c *= CBigNum(-3);
    c /= CBigNum(4);
    // 15 * -3 = -45, and -45 / 4 = -11.25 loses its fraction toward zero.
    EXPECT_EQ(c, CBigNum(-11));

    // Products beyond 256 bits are kept whole.
    EXPECT_EQ(Pow2(200) * Pow2(200), Pow2(400));
    EXPECT_LT(CBigNum(-1), CBigNum(0));
    EXPECT_LE(Pow2(256), Pow2(256));
    EXPECT_GT(Pow2(256), FromHex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"));
    EXPECT_GE(CBigNum(3), CBigNum(-3));
    EXPECT_NE(CBigNum(3), CBigNum(-3));
}

TEST(BigNum, CopiesAreDeep)
{
    CBigNum original(12345);
    CBigNum copy(original);
    CBigNum assigned;
    assigned = original;
    original += CBigNum(1);
    EXPECT_EQ(copy, CBigNum(12345));
    EXPECT_EQ(assigned, CBigNum(12345));
    CBigNum& alias = assigned;  // self-assignment through a reference, without a compiler warning
    assigned = alias;
    EXPECT_EQ(assigned, CBigNum(12345));
}

TEST(BigNum, LibraryRefusalsThrowTheirTexts)
{
    ExpectThrowsText([] { (void)(CBigNum(1) / CBigNum(0)); }, "CBigNum::operator/ : BN_div failed");
    ExpectThrowsText(
        [] {
            CBigNum n(1);
            n /= CBigNum();
        },
        "CBigNum::operator/ : BN_div failed");
    // The count is one above the largest 32-bit int. The expected text has a single colon before
    // operator and must match as it is.
    ExpectThrowsText([] { (void)(CBigNum(1) << 0x80000000u); }, "CBigNum:operator<< : BN_lshift failed");
}

}  // namespace
