/*
 * Checks 256-bit unsigned arithmetic, its conversions to and from the uint256 byte blob, and the
 * compact 32-bit form of a number. The fixed tests compare results with hand-computed values at
 * the edges: limb carries, wrapping modulo 2^256, shifts past the width and division by zero. The
 * random tests draw from seeded generators and compare with the compiler's 128-bit integers or,
 * where operands are too wide for that, with algebraic identities. FromU128 and ToU128 carry
 * values across the blob, so the 128-bit comparisons depend on the blob conversions as well.
 */
#include "serialize/arith_uint256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

// Failures print the number, not its bytes.
void PrintTo(const base_uint<256>& v, std::ostream* os) { *os << "0x" << v.GetHex(); }
void PrintTo(const arith_uint256& v, std::ostream* os) { *os << "0x" << v.GetHex(); }

namespace {

using u128 = unsigned __int128;

// Goes through the blob: byte i receives bits 8i to 8i+7, so 0x0102 sets byte 0 to 2 and byte 1 to
// 1. Bytes 16 to 31 keep the zeros of a default-constructed uint256.
arith_uint256 FromU128(u128 v)
{
    uint256 b;
    for (int i = 0; i < 16; i++) b.begin()[i] = static_cast<unsigned char>(v >> (8 * i));
    return UintToArith256(b);
}

// The value as u128; fails the test when it does not fit.
u128 ToU128(const arith_uint256& a)
{
    const uint256 b = ArithToUint256(a);
    // EXPECT does not leave the function, so a value that is too wide is reported and its low 128
    // bits are still returned.
    for (int i = 16; i < 32; i++) EXPECT_EQ(b.begin()[i], 0) << "value does not fit in 128 bits";
    u128 v = 0;
    for (int i = 15; i >= 0; i--) v = v << 8 | b.begin()[i];
    return v;
}

arith_uint256 Hex(const std::string& s)
{
    arith_uint256 a;
    a.SetHex(s);
    return a;
}

// 2^256 - 1, which behaves as -1 in arithmetic modulo 2^256.
const arith_uint256 kMax = ~arith_uint256();

class ArithRandom : public ::testing::Test
{
protected:
    // The fixed seed makes every run draw the same numbers. GoogleTest builds a new fixture for
    // each test, so both tests that use it start from the same point and do not depend on their
    // order.
    std::mt19937_64 rng{20240611};
    uint64_t Next() { return rng(); }
    u128 Next128() { return static_cast<u128>(Next()) << 64 | Next(); }
    // Random width too, so that short values and empty high limbs are exercised.
    arith_uint256 Next256()
    {
        uint256 b;
        for (auto& c : b) c = static_cast<unsigned char>(Next());
        // A shift of 0 to 255 leaves at most 256 minus that many bits: 200 leaves no more than 56,
        // so the limbs above the lowest two are zero. Near 255 the result is often zero, which
        // callers have to allow for.
        return UintToArith256(b) >> static_cast<unsigned int>(Next() % 256);
    }
};

}  // namespace

TEST(ArithUint256, ConstructionConversionAndText)
{
    EXPECT_EQ(arith_uint256().GetHex(), std::string(64, '0'));
    const arith_uint256 v(0x0123456789abcdefull);
    EXPECT_EQ(v.GetLow64(), 0x0123456789abcdefull);
    EXPECT_EQ(v.GetHex(), std::string(48, '0') + "0123456789abcdef");
    EXPECT_EQ(v.ToString(), v.GetHex());

    // The blob with byte 0 = 1 is the number 1; limb i is bytes 4i..4i+3 little-endian.
    uint256 b;
    b.begin()[0] = 0x01;
    b.begin()[4] = 0x02;
    b.begin()[31] = 0x80;
    const arith_uint256 a = UintToArith256(b);
    EXPECT_EQ(a, (arith_uint256(1) << 255) + (arith_uint256(2) << 32) + 1);
    EXPECT_EQ(a.GetHex(), b.GetHex());
    EXPECT_EQ(ArithToUint256(a), b);
    EXPECT_EQ(Hex(b.GetHex()), a);
    EXPECT_EQ(Hex("  0x1"), arith_uint256(1));
    EXPECT_EQ(Hex("xyz"), arith_uint256());
}

TEST(ArithUint256, ComparisonIsNumeric)
{
    // The opposite of the blob order: the last byte is the most significant.
    uint256 lowByteSet, highByteSet;
    lowByteSet.begin()[0] = 0xff;
    highByteSet.begin()[31] = 0x01;
    EXPECT_LT(highByteSet, lowByteSet);
    EXPECT_GT(UintToArith256(highByteSet), UintToArith256(lowByteSet));
    EXPECT_EQ(UintToArith256(highByteSet).CompareTo(UintToArith256(lowByteSet)), 1);
    EXPECT_EQ(UintToArith256(lowByteSet).CompareTo(UintToArith256(highByteSet)), -1);
    EXPECT_EQ(kMax.CompareTo(kMax), 0);

    // Equality with a 64-bit value looks at every limb.
    const arith_uint256 big = (arith_uint256(1) << 64) | 5;
    EXPECT_TRUE(big != 5);
    EXPECT_FALSE(big == 5);
    EXPECT_FALSE(((arith_uint256(1) << 255) | 5) == 5);
    EXPECT_TRUE(arith_uint256(5) == 5);
    EXPECT_TRUE((arith_uint256(7) << 32) == (uint64_t{7} << 32));
}

TEST(ArithUint256, CarriesWrapModulo256Bits)
{
    EXPECT_EQ(kMax + 1, arith_uint256());
    EXPECT_EQ(arith_uint256() - 1, kMax);
    arith_uint256 x = kMax;
    EXPECT_EQ(x++, kMax);
    EXPECT_EQ(x, arith_uint256());
    EXPECT_EQ(x--, arith_uint256());
    EXPECT_EQ(x, kMax);
    arith_uint256 limb = 0xffffffffull;
    EXPECT_EQ(++limb, arith_uint256(1) << 32);
    EXPECT_EQ(--limb, arith_uint256(0xffffffffull));
    EXPECT_EQ(-arith_uint256(1), kMax);
    EXPECT_TRUE(!arith_uint256());
    EXPECT_FALSE(!(arith_uint256(1) << 200));
    // 2 * (2^256 - 1) is 2^257 - 2, which leaves 2^256 - 2 after the wrap.
    EXPECT_EQ(kMax * 2u, kMax - 1);
    EXPECT_EQ(kMax * kMax, arith_uint256(1));  // (-1)^2
    EXPECT_EQ((arith_uint256(1) << 255) * arith_uint256(2), arith_uint256());
}

TEST(ArithUint256, ShiftsLoseBitsPastEitherEnd)
{
    const arith_uint256 one(1);
    // Counts at or beyond the width must give zero. If the count were reduced modulo 256, 256
    // would leave the value unchanged and 257 would shift by one.
    for (unsigned int n : {256u, 257u, 1000u, 0xffffffffu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kMax << n, arith_uint256());
        EXPECT_EQ(kMax >> n, arith_uint256());
    }
    EXPECT_EQ(kMax << 0, kMax);
    EXPECT_EQ(kMax >> 0, kMax);
    EXPECT_EQ((one << 255) >> 255, one);
    EXPECT_EQ(kMax << 255, one << 255);
    EXPECT_EQ(kMax >> 255, one);
    for (unsigned int n = 0; n < 256; n++) {
        SCOPED_TRACE(n);
        const arith_uint256 p = one << n;
        EXPECT_EQ(p.bits(), n + 1);
        // Shifting up and back clears the top n bits, and shifting down and back clears the low n
        // bits. With n = 8, p - 1 is 0xff, and the second form is kMax with its lowest byte
        // zeroed.
        EXPECT_EQ((kMax << n) >> n, kMax >> n);
        EXPECT_EQ((kMax >> n) << n, kMax - (p - 1));
    }
}

TEST(ArithUint256, BitsAndDouble)
{
    // bits() is the position of the highest set bit counted from 1, with 0 for zero. 0x1234 needs
    // 13 bits, and the shift by 100 makes that 113.
    EXPECT_EQ(arith_uint256().bits(), 0u);
    EXPECT_EQ(arith_uint256(1).bits(), 1u);
    EXPECT_EQ(arith_uint256(0x80).bits(), 8u);
    EXPECT_EQ((arith_uint256(0x1234) << 100).bits(), 113u);
    EXPECT_EQ(kMax.bits(), 256u);

    EXPECT_EQ(arith_uint256().getdouble(), 0.0);
    EXPECT_EQ(arith_uint256(0x0123456789abcdull).getdouble(), 320255973501901.0);
    EXPECT_EQ((arith_uint256(3) << 200).getdouble(), std::ldexp(3.0, 200));
    EXPECT_EQ((arith_uint256(0xffff) << 208).getdouble(), std::ldexp(65535.0, 208));
    // 2^256 - 1 needs 256 significant bits and cannot be held exactly, so this comparison allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(kMax.getdouble(), std::ldexp(1.0, 256));
}

TEST(ArithUint256, DivisionEdges)
{
    arith_uint256 x(12345);
    try {
        x /= arith_uint256();
        ADD_FAILURE() << "division by zero did not throw";
    } catch (const uint_error& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_EQ(x, arith_uint256());  // the quotient is cleared before the check
    EXPECT_THROW(kMax / arith_uint256(), std::runtime_error);

    EXPECT_EQ(arith_uint256(5) / arith_uint256(6), arith_uint256());
    EXPECT_EQ(arith_uint256(6) / arith_uint256(6), arith_uint256(1));
    EXPECT_EQ(kMax / arith_uint256(1), kMax);
    EXPECT_EQ(kMax / kMax, arith_uint256(1));
    EXPECT_EQ(kMax / (arith_uint256(1) << 255), arith_uint256(1));
    EXPECT_EQ(kMax / arith_uint256(2), kMax >> 1);
    // The quotient is 1 with remainder 1: the divisor 2^255 - 1 is one bit shorter than the
    // dividend yet fits only once.
    EXPECT_EQ((arith_uint256(1) << 255) / (kMax >> 1), arith_uint256(1));
}

TEST_F(ArithRandom, MatchesA128BitReference)
{
    for (int iter = 0; iter < 2000; iter++) {
        const u128 a = Next128() >> 1, b = Next128() >> (1 + Next() % 127);  // a + b < 2^128
        const arith_uint256 A = FromU128(a), B = FromU128(b);
        const unsigned int s = static_cast<unsigned int>(Next() % 128);
        const uint32_t m = static_cast<uint32_t>(Next());
        const uint64_t a64 = static_cast<uint64_t>(a), b64 = static_cast<uint64_t>(b);

        ASSERT_EQ(ToU128(A + B), a + b);
        // Subtracts the smaller from the larger, since a negative difference would wrap modulo
        // 2^256 and set bytes that ToU128 rejects.
        ASSERT_EQ(ToU128(a >= b ? A - B : B - A), a >= b ? a - b : b - a);
        ASSERT_EQ(ToU128(FromU128(a64) * FromU128(b64)), static_cast<u128>(a64) * b64);
        ASSERT_EQ(ToU128(FromU128(a64) * m), static_cast<u128>(a64) * m);
        ASSERT_EQ(ToU128(A >> s), a >> s);
        // Shifting down first leaves room for the shift up. Otherwise the 256-bit value would keep
        // bits that the 128-bit reference drops.
        ASSERT_EQ(ToU128(FromU128(a >> s) << s), (a >> s) << s);
        ASSERT_EQ(ToU128(A & B), a & b);
        ASSERT_EQ(ToU128(A | B), a | b);
        ASSERT_EQ(ToU128(A ^ B), a ^ b);
        ASSERT_EQ(A.CompareTo(B), a < b ? -1 : (a > b ? 1 : 0));
        ASSERT_EQ(A < B, a < b);
        ASSERT_EQ(A.GetLow64(), a64);
        if (b != 0) {
            ASSERT_EQ(ToU128(A / B), a / b);
        }
    }
}

TEST_F(ArithRandom, FullWidthIdentities)
{
    for (int iter = 0; iter < 1000; iter++) {
        const arith_uint256 a = Next256(), b = Next256(), c = Next256();
        const unsigned int s = static_cast<unsigned int>(Next() % 300);
        const uint32_t m = static_cast<uint32_t>(Next());

        // These identities hold modulo 2^256, so it does not matter that sums, differences and
        // products of full-width values wrap.
        ASSERT_EQ(a + (-a), arith_uint256());
        ASSERT_EQ(a - b + b, a);
        ASSERT_EQ(a * b, b * a);
        ASSERT_EQ(a * (b + c), a * b + a * c);
        ASSERT_EQ(a * m, a * arith_uint256(m));
        ASSERT_EQ(a * (arith_uint256(1) << (s % 256)), a << (s % 256));
        ASSERT_EQ((a << s) >> s, s >= 256 ? arith_uint256() : a & (kMax >> s));
        ASSERT_EQ(UintToArith256(ArithToUint256(a)), a);
        ASSERT_EQ(Hex(a.GetHex()), a);
        if (!b) continue;
        // Long division: a = q * b + r with r < b; q * b <= a cannot wrap.
        const arith_uint256 q = a / b;
        // Only one q satisfies both q * b <= a and a - q * b < b, so the two checks settle the
        // quotient without a reference.
        const arith_uint256 r = a - q * b;
        ASSERT_LE(q * b, a);
        ASSERT_LT(r, b);
    }
}

// The top byte is a size in bytes, bit 23 a sign and the low 23 bits a mantissa; the value is
// mantissa * 256^(size - 3). 0x04123456 has size 4 and gives 0x123456 << 8 = 0x12345600, while
// 0x01123456 has size 1 and gives 0x123456 >> 16 = 0x12. The rows cover zero results, signs, sizes
// around the 32-byte width, and overflow.
TEST(ArithUint256, SetCompactExamples)
{
    struct Case {
        uint32_t compact;
        const char* hex;  // expected value
        bool negative;
        bool overflow;
        uint32_t back;  // GetCompact(negative) of the value
    };
    const Case cases[] = {
        {0x00000000, "0", false, false, 0x00000000},
        {0x00123456, "0", false, false, 0x00000000},
        {0x01003456, "0", false, false, 0x00000000},
        {0x02000056, "0", false, false, 0x00000000},
        {0x03000000, "0", false, false, 0x00000000},
        {0x04000000, "0", false, false, 0x00000000},
        {0x00923456, "0", false, false, 0x00000000},
        {0x01803456, "0", false, false, 0x00000000},  // the shift removes the sign with the digits
        {0x02800056, "0", false, false, 0x00000000},
        {0x03800000, "0", false, false, 0x00000000},
        {0x04800000, "0", false, false, 0x00000000},
        {0x01123456, "12", false, false, 0x01120000},
        {0x02123456, "1234", false, false, 0x02123400},
        {0x03123456, "123456", false, false, 0x03123456},
        {0x04123456, "12345600", false, false, 0x04123456},
        {0x04923456, "12345600", true, false, 0x04923456},
        {0x05009234, "92340000", false, false, 0x05009234},
        {0x20123456, "1234560000000000000000000000000000000000000000000000000000000000", false, false, 0x20123456},
        {0x1d00ffff, "00000000ffff0000000000000000000000000000000000000000000000000000", false, false, 0x1d00ffff},
        {0x21000001, "0001000000000000000000000000000000000000000000000000000000000000", false, false, 0x1f010000},
        {0x2100ff00, "ff00000000000000000000000000000000000000000000000000000000000000", false, false, 0x2100ff00},
        {0x22000001, "0100000000000000000000000000000000000000000000000000000000000000", false, false, 0x20010000},
        {0x22000100, "0", false, true, 0},   // size 34, mantissa above 0xff
        {0x21010000, "0", false, true, 0},   // size 33, mantissa above 0xffff
        {0x23000001, "0", false, true, 0},   // size 35
        {0xff123456, "0", false, true, 0},   // size 255: every bit shifted out
        {0xff800000, "0", false, false, 0},  // no mantissa: neither flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.compact);
        // The flags start as the opposite of what is expected, so a call that left one unwritten
        // would fail.
        bool negative = !c.negative, overflow = !c.overflow;
        arith_uint256 v;
        v.SetCompact(c.compact, &negative, &overflow);
        EXPECT_EQ(negative, c.negative);
        EXPECT_EQ(overflow, c.overflow);
        // In overflow rows hex and back are fillers and are not compared.
        if (!c.overflow) {
            EXPECT_EQ(v, Hex(c.hex));
            EXPECT_EQ(v.GetCompact(c.negative), c.back);
        }
        // Without flag pointers the value is the same.
        arith_uint256 w;
        EXPECT_EQ(w.SetCompact(c.compact), v);
    }
    // Overflowing forms still set the bits that fit.
    arith_uint256 v;
    v.SetCompact(0x22000100);
    EXPECT_EQ(v, arith_uint256());  // 0x100 << 8*31 is exactly 2^256
    v.SetCompact(0x21010000);
    EXPECT_EQ(v, arith_uint256());
    // 0x123456 << 240 loses the 0x12, which lies at bit 256 and above, and keeps 0x3456.
    v.SetCompact(0x21123456);
    EXPECT_EQ(v, arith_uint256(0x3456) << 240);
}

TEST(ArithUint256, GetCompactExamples)
{
    EXPECT_EQ(arith_uint256().GetCompact(), 0x00000000u);
    EXPECT_EQ(arith_uint256().GetCompact(true), 0x00000000u);  // no mantissa, no sign
    // One byte, 0x80, would give the mantissa 0x800000, which has the sign bit set. It is moved
    // down a byte and the size raised from 1 to 2.
    EXPECT_EQ(arith_uint256(0x80).GetCompact(), 0x02008000u);  // the sign bit is avoided
    EXPECT_EQ(arith_uint256(0x12345600).GetCompact(), 0x04123456u);
    EXPECT_EQ(arith_uint256(0x12345600).GetCompact(true), 0x04923456u);
    EXPECT_EQ(arith_uint256(0x12).GetCompact(), 0x01120000u);
    EXPECT_EQ(arith_uint256(0x92340000).GetCompact(), 0x05009234u);
    EXPECT_EQ(arith_uint256(arith_uint256(0xffff) << 208).GetCompact(), 0x1d00ffffu);
    EXPECT_EQ(kMax.GetCompact(), 0x2100ffffu);  // the largest value needs size 33
    EXPECT_EQ(kMax.GetCompact(true), 0x2180ffffu);

    // Every value round-trips to its compact form truncated to the top mantissa bytes.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 500; i++) {
        uint256 b;
        for (auto& c : b) c = static_cast<unsigned char>(rng());
        const arith_uint256 x = UintToArith256(b) >> static_cast<unsigned int>(rng() % 256);
        const uint32_t compact = x.GetCompact();
        bool negative = true, overflow = true;
        arith_uint256 y;
        y.SetCompact(compact, &negative, &overflow);
        ASSERT_FALSE(negative);
        ASSERT_FALSE(overflow);
        ASSERT_LE(y, x);
        ASSERT_EQ(y.GetCompact(), compact);
        // Only the bytes below the mantissa are cut off.
        const unsigned int size = compact >> 24;
        // The value 0x923456 encodes as 0x04009234: size 4, so the cut-off part 0x56 must be below
        // 2^8. At size 3 or less the bound is 1, which means nothing was lost.
        ASSERT_LT(x - y, arith_uint256(1) << (size > 3 ? 8 * (size - 3) : 0));
    }
}
