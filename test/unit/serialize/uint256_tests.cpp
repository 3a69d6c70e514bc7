#include "serialize/uint256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Failures print the hex text, not raw bytes.
void PrintTo(const uint256& v, std::ostream* os) { *os << v.GetHex(); }
void PrintTo(const uint160& v, std::ostream* os) { *os << v.GetHex(); }

namespace {

// The smallest stream the blob's Serialize/Unserialize need.
struct ByteStream {
    std::vector<char> buf;
    std::size_t pos = 0;
    void write(const char* p, std::size_t n) { buf.insert(buf.end(), p, p + n); }
    void read(char* p, std::size_t n)
    {
        if (buf.size() - pos < n) throw std::runtime_error("short read");
        std::memcpy(p, buf.data() + pos, n);
        pos += n;
    }
};

std::vector<unsigned char> Iota(std::size_t n, unsigned char first)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(first + i);
    return v;
}

}  // namespace

TEST(Uint256, DefaultIsNullAndBytesAreWritableInPlace)
{
    uint256 h;
    uint160 k;
    EXPECT_TRUE(h.IsNull());
    EXPECT_TRUE(k.IsNull());
    EXPECT_EQ(h.size(), 32u);
    EXPECT_EQ(k.size(), 20u);
    EXPECT_EQ(sizeof(uint256), 32u);  // no hidden members: hashers write straight into begin()
    EXPECT_EQ(sizeof(uint160), 20u);
    EXPECT_EQ(h.end() - h.begin(), 32);
    EXPECT_EQ(h.data(), h.begin());

    std::memset(h.begin(), 0xab, h.size());
    EXPECT_FALSE(h.IsNull());
    std::string allAb;
    for (int i = 0; i < 32; i++) allAb += "ab";
    EXPECT_EQ(h.GetHex(), allAb);
    h.SetNull();
    EXPECT_TRUE(h.IsNull());
}

TEST(Uint256, HexTextIsLastByteFirst)
{
    const uint256 h(Iota(32, 0x00));
    EXPECT_EQ(h.GetHex(), "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100");
    EXPECT_EQ(h.ToString(), h.GetHex());
    EXPECT_EQ(uint256S(h.GetHex()), h);

    uint160 k;
    k.begin()[19] = 0xab;
    k.begin()[0] = 0x01;
    EXPECT_EQ(k.GetHex(), "ab00000000000000000000000000000000000001");
    uint160 back;
    back.SetHex(k.GetHex());
    EXPECT_EQ(back, k);

    // Upper-case input reads the same; output is always lower case.
    const uint256 upper = uint256S("0X" + std::string("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"));
    EXPECT_EQ(upper.GetHex(), "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(upper.begin()[0], 0x89);
    EXPECT_EQ(upper.begin()[31], 0xab);
}

TEST(Uint256, SetHexParsesLeniently)
{
    struct Case {
        const char* text;
        std::vector<unsigned char> low;  // expected bytes from byte 0; all others zero
    };
    const std::string sixtySix = "ff" + std::string(64, '0').replace(62, 2, "12");
    const Case cases[] = {
        {"  0x1", {0x01}},
        {"\t\n\v\f\r 0X1", {0x01}},
        {"0x", {}},
        {"xyz", {}},
        {"", {}},
        {"   ", {}},
        {"12345g678", {0x45, 0x23, 0x01}},
        {"12345", {0x45, 0x23, 0x01}},
        {"0x0x12", {}},        // only one prefix is skipped
        {"x12", {}},           // a lone 'x' is not a prefix
        {" 12 34", {0x12}},    // inner blank ends the run
        {"-12", {}},
        {"0012", {0x12}},
        {"aBcD", {0xcd, 0xab}},
        {sixtySix.c_str(), {0x12}},  // the leftmost two digits are beyond 32 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint256 h = uint256S("ff");  // SetHex must clear what was there
        h.SetHex(c.text);
        std::vector<unsigned char> want(32, 0);
        std::copy(c.low.begin(), c.low.end(), want.begin());
        EXPECT_EQ(std::vector<unsigned char>(h.begin(), h.end()), want);
    }
    EXPECT_EQ(uint256S("  0x1").GetHex(), std::string(63, '0') + "1");

    // The std::string form reads the same and stops at an embedded NUL.
    uint256 h;
    h.SetHex(std::string("12\0" "34", 5));
    EXPECT_EQ(h, uint256S("12"));

    // Over-long text fills exactly the value's bytes and nothing next to it.
    struct Guarded {
        uint160 k;
        unsigned char canary[12];
    } g;
    static_assert(offsetof(Guarded, canary) == 20, "canary must follow the value");
    std::memset(g.canary, 0x5a, sizeof(g.canary));
    g.k.SetHex(std::string(64, 'e') + "77" + std::string(40, '1'));
    EXPECT_EQ(g.k.GetHex(), std::string(40, '1'));
    EXPECT_EQ(std::count(g.canary, g.canary + sizeof(g.canary), 0x5a), 12);
}

TEST(Uint256, OrderIsByteWiseFromByteZero)
{
    // a is numerically larger (byte 31 set) but sorts first because byte 0 decides.
    uint256 a, b;
    a.begin()[31] = 0xff;
    b.begin()[0] = 0x01;
    EXPECT_LT(a, b);
    EXPECT_FALSE(b < a);
    EXPECT_NE(a, b);
    EXPECT_LT(a.Compare(b), 0);
    EXPECT_GT(b.Compare(a), 0);

    // Unsigned bytes: 0x80 sorts above 0x7f.
    uint256 lo, hi;
    lo.begin()[5] = 0x7f;
    hi.begin()[5] = 0x80;
    EXPECT_LT(lo, hi);
    EXPECT_EQ(uint256(hi).Compare(hi), 0);
    EXPECT_EQ(hi, uint256(hi));

    std::map<uint256, int> m{{b, 2}, {a, 1}, {uint256(), 0}};
    std::vector<int> order;
    for (const auto& kv : m) order.push_back(kv.second);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(Uint256, ConstructsFromVectorAndReadsWords)
{
    const uint256 h(Iota(32, 1));
    EXPECT_TRUE(std::equal(h.begin(), h.end(), Iota(32, 1).begin()));
    EXPECT_EQ(h.GetUint64(0), 0x0807060504030201ull);
    EXPECT_EQ(h.GetUint64(3), 0x201f1e1d1c1b1a19ull);
    const uint160 k(Iota(20, 0x10));
    EXPECT_EQ(k.begin()[19], 0x23);
    EXPECT_EQ(k.GetUint64(1), 0x1f1e1d1c1b1a1918ull);
}

TEST(Uint256DeathTest, WrongVectorLengthStopsTheProcess)
{
    EXPECT_DEATH(uint256(std::vector<unsigned char>(31)), "vch.size\\(\\) == sizeof\\(data\\)");
    EXPECT_DEATH(uint160(std::vector<unsigned char>(32)), "vch.size\\(\\) == sizeof\\(data\\)");
}

TEST(Uint256, SerializesAsRawBytes)
{
    const uint256 h(Iota(32, 0x40));
    const uint160 k(Iota(20, 0x90));
    ByteStream s;
    h.Serialize(s);
    k.Serialize(s);
    ASSERT_EQ(s.buf.size(), 52u);
    EXPECT_EQ(0, std::memcmp(s.buf.data(), h.begin(), 32));
    EXPECT_EQ(0, std::memcmp(s.buf.data() + 32, k.begin(), 20));
    EXPECT_EQ(h.GetSerializeSize(1, 70208), 32u);
    EXPECT_EQ(k.GetSerializeSize(2, 0), 20u);

    uint256 h2;
    uint160 k2;
    h2.Unserialize(s);
    k2.Unserialize(s);
    EXPECT_EQ(h2, h);
    EXPECT_EQ(k2, k);
    EXPECT_THROW(h2.Unserialize(s), std::runtime_error);  // stream failure propagates
}
