/*
 * Pins down what a 16-byte network address answers about itself: its class, network and group, its
 * text and raw forms, ordering, hash, reachability score and serialized bytes. Expected values are
 * written out as tables and literals, and addresses come from the system's own parser or from raw
 * hex, so the node's text lookup plays no part. IPv4 and onion addresses live in the same 16 bytes
 * behind fixed prefixes, which is why many checks concern addresses that fall in two classes or
 * just beside one.
 */
#include "net/netaddress.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using nettest::Addr;
using nettest::Onion;
using nettest::RawAddr;

namespace {

// A name paired with a pointer to a const member function, so that one loop can call each test on
// any address.
struct Predicate {
    const char* name;
    bool (CNetAddress::*test)() const;
};

// A predicate added here is checked on every row, so it must also be put in the holds set of each
// address for which it is true.
const Predicate PREDICATES[] = {
    {"IPv4", &CNetAddress::IsIPv4},       {"IPv6", &CNetAddress::IsIPv6},
    {"Onion", &CNetAddress::IsOnion},     {"RFC1918", &CNetAddress::IsRFC1918},
    {"RFC2544", &CNetAddress::IsRFC2544}, {"RFC3927", &CNetAddress::IsRFC3927},
    {"RFC6598", &CNetAddress::IsRFC6598}, {"RFC5737", &CNetAddress::IsRFC5737},
    {"RFC3849", &CNetAddress::IsRFC3849}, {"RFC3964", &CNetAddress::IsRFC3964},
    {"RFC6052", &CNetAddress::IsRFC6052}, {"RFC4380", &CNetAddress::IsRFC4380},
    {"RFC4862", &CNetAddress::IsRFC4862}, {"RFC4193", &CNetAddress::IsRFC4193},
    {"RFC6145", &CNetAddress::IsRFC6145}, {"RFC4843", &CNetAddress::IsRFC4843},
    {"Local", &CNetAddress::IsLocal},     {"Multicast", &CNetAddress::IsMulticast},
    {"Valid", &CNetAddress::IsValid},     {"Routable", &CNetAddress::IsRoutable},
};

struct ClassCase {
    std::string address;  // numeric text, or 32 hex digits of the raw bytes
    std::set<std::string> holds;  // every predicate that is true; all others must be false
    Network network;
    // The first byte tells the kind of group, 0 unroutable, 1 IPv4, 2 IPv6, 3 onion; the rest is
    // the address prefix that the group shares. The prefix can end inside a byte: for
    // 2001:470:abcd:1234:: only the upper half of ab counts and the lower bits are set, giving af.
    // The onion byte 5a becomes 5f in the same way.
    std::vector<unsigned char> group;
};

// Raw hex gives exact byte patterns without going through the system's parser. Exactly 32
// characters without a dot or colon count as raw; the length alone would also catch a numeric text
// that happens to be 32 long.
CNetAddress FromCase(const std::string& text)
{
    return text.size() == 32 && text.find_first_of(".:") == std::string::npos ? RawAddr(text) : Addr(text);
}

} // namespace

TEST(NetAddress, ClassificationRoutabilityNetworkAndGroup)
{
    const std::vector<unsigned char> unroutable = {0};
    // The Teredo row hides its IPv4 address: the last four bytes, f7 f7 fb fb, are inverted to 08
    // 08 04 04, so its group is that of 8.8.4.4. The 2002 row carries the same address in bytes 2
    // to 5.
    const ClassCase cases[] = {
        // Invalid addresses.
        {"::", {"IPv6"}, NET_UNROUTABLE, unroutable},
        {"0.0.0.0", {"IPv4", "Local"}, NET_UNROUTABLE, unroutable},
        {"255.255.255.255", {"IPv4"}, NET_UNROUTABLE, unroutable},
        {"2001:db8::1", {"IPv6", "RFC3849"}, NET_UNROUTABLE, unroutable},
        // The IPv4-mapped prefix three bytes early: bytes 0-8 are 00 .. 00 ff ff.
        {"00000000000000ffff01020304050607", {"IPv6"}, NET_UNROUTABLE, unroutable},
        // Private and reserved IPv4 ranges, with the first address outside on either side.
        {"10.0.0.1", {"IPv4", "RFC1918", "Valid"}, NET_UNROUTABLE, unroutable},
        {"172.15.255.255", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 172, 15}},
        {"172.16.0.0", {"IPv4", "RFC1918", "Valid"}, NET_UNROUTABLE, unroutable},
        {"172.31.255.255", {"IPv4", "RFC1918", "Valid"}, NET_UNROUTABLE, unroutable},
        {"172.32.0.0", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 172, 32}},
        {"192.168.1.1", {"IPv4", "RFC1918", "Valid"}, NET_UNROUTABLE, unroutable},
        {"198.17.255.255", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 198, 17}},
        {"198.18.0.1", {"IPv4", "RFC2544", "Valid"}, NET_UNROUTABLE, unroutable},
        {"198.19.255.255", {"IPv4", "RFC2544", "Valid"}, NET_UNROUTABLE, unroutable},
        {"169.254.10.1", {"IPv4", "RFC3927", "Valid"}, NET_UNROUTABLE, unroutable},
        {"100.63.255.255", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 100, 63}},
        {"100.64.0.0", {"IPv4", "RFC6598", "Valid"}, NET_UNROUTABLE, unroutable},
        {"100.127.255.255", {"IPv4", "RFC6598", "Valid"}, NET_UNROUTABLE, unroutable},
        {"100.128.0.0", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 100, 128}},
        {"192.0.2.7", {"IPv4", "RFC5737", "Valid"}, NET_UNROUTABLE, unroutable},
        {"198.51.100.7", {"IPv4", "RFC5737", "Valid"}, NET_UNROUTABLE, unroutable},
        {"203.0.113.7", {"IPv4", "RFC5737", "Valid"}, NET_UNROUTABLE, unroutable},
        {"203.0.114.7", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 203, 0}},
        {"127.0.0.1", {"IPv4", "Local", "Valid"}, NET_UNROUTABLE, unroutable},
        {"::1", {"IPv6", "Local", "Valid"}, NET_UNROUTABLE, unroutable},
        // Multicast is valid and not excluded from routing.
        {"224.0.0.1", {"IPv4", "Multicast", "Valid", "Routable"}, NET_IPV4, {1, 224, 0}},
        {"ff02::1", {"IPv6", "Multicast", "Valid", "Routable"}, NET_IPV6, {2, 0xff, 0x02, 0, 0}},
        // Public IPv4 and the IPv6 forms that embed one share its group.
        {"8.8.4.4", {"IPv4", "Valid", "Routable"}, NET_IPV4, {1, 8, 8}},
        {"::ffff:0:8.8.4.4", {"IPv6", "RFC6145", "Valid", "Routable"}, NET_IPV6, {1, 8, 8}},
        {"64:ff9b::8.8.4.4", {"IPv6", "RFC6052", "Valid", "Routable"}, NET_IPV6, {1, 8, 8}},
        {"2002:808:404::", {"IPv6", "RFC3964", "Valid", "Routable"}, NET_IPV6, {1, 8, 8}},
        {"2001:0:4136:e378:8000:63bf:f7f7:fbfb", {"IPv6", "RFC4380", "Valid", "Routable"}, NET_IPV6, {1, 8, 8}},
        // IPv6 ranges.
        {"fe80::1", {"IPv6", "RFC4862", "Valid"}, NET_UNROUTABLE, unroutable},
        {"fe80:0:0:1::1", {"IPv6", "Valid", "Routable"}, NET_IPV6, {2, 0xfe, 0x80, 0, 0}},
        {"fc00::1", {"IPv6", "RFC4193", "Valid"}, NET_UNROUTABLE, unroutable},
        {"fdff::1", {"IPv6", "RFC4193", "Valid"}, NET_UNROUTABLE, unroutable},
        {"2001:10::1", {"IPv6", "RFC4843", "Valid"}, NET_UNROUTABLE, unroutable},
        {"2001:1f::1", {"IPv6", "RFC4843", "Valid"}, NET_UNROUTABLE, unroutable},
        {"2001:20::1", {"IPv6", "Valid", "Routable"}, NET_IPV6, {2, 0x20, 0x01, 0x00, 0x20}},
        {"2001:470:abcd:1234::", {"IPv6", "Valid", "Routable"}, NET_IPV6, {2, 0x20, 0x01, 0x04, 0x70, 0xaf}},
        {"2001:471::", {"IPv6", "Valid", "Routable"}, NET_IPV6, {2, 0x20, 0x01, 0x04, 0x71}},
        // Onion addresses lie inside fc00::/7 and are routable all the same.
        {"fd87d87eeb435a000000000000000000", {"Onion", "RFC4193", "Valid", "Routable"}, NET_ONION, {3, 0x5f}},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.address);
        const CNetAddress address = FromCase(c.address);
        // Each predicate is compared in both directions, so one that is true but not listed fails
        // like one that is listed but false.
        for (const Predicate& p : PREDICATES) {
            EXPECT_EQ((address.*p.test)(), c.holds.count(p.name) == 1) << p.name;
        }
        // The embedded forms show why network and group are checked apart: their network is
        // NET_IPV6, their group the IPv4 one.
        EXPECT_EQ(address.GetNetwork(), c.network);
        EXPECT_EQ(address.GetGroup(), c.group);
    }
}

TEST(NetAddress, RawFormsAndByteAccess)
{
    const uint8_t ipv4[4] = {1, 2, 3, 4};
    CNetAddress address;
    // The four bytes land at the end, behind ten zero bytes and ff ff.
    address.SetRaw(NET_IPV4, ipv4);
    EXPECT_EQ(address, RawAddr("00000000000000000000ffff01020304"));
    EXPECT_EQ(address, Addr("1.2.3.4"));
    // GetByte counts from the end, so index 0 is the last byte, 4, and index 3 the first of the
    // IPv4 part, 1.
    EXPECT_EQ(address.GetByte(0), 4u);
    EXPECT_EQ(address.GetByte(3), 1u);

    in_addr out4;
    ASSERT_TRUE(address.GetInAddr(&out4));
    EXPECT_EQ(std::memcmp(&out4, ipv4, 4), 0);
    in6_addr out6;
    ASSERT_TRUE(Addr("2001:470::1").GetIn6Addr(&out6));
    EXPECT_EQ(CNetAddress(out6), Addr("2001:470::1"));
    // Only IPv4 addresses convert to in_addr; IPv6 and onion ones are refused.
    EXPECT_FALSE(Addr("2001:470::1").GetInAddr(&out4));
    EXPECT_FALSE(RawAddr("fd87d87eeb435a000000000000000000").GetInAddr(&out4));
}

TEST(NetAddress, OnionNames)
{
    // 16 base32 characters carry 80 bits, the 10 bytes that follow the 6-byte onion prefix.
    const std::string name = "5wyqrzbvrdsumnok.onion";
    CNetAddress address;
    ASSERT_TRUE(address.SetSpecial(name));
    EXPECT_TRUE(address.IsOnion());
    EXPECT_EQ(address.ToString(), name);
    EXPECT_EQ(address.ToStringIP(false), name);
    // The name decodes in either case; the text is always the lower-case one.
    CNetAddress upper;
    // Upper case is used only in the name; the suffix has to stay in lower case, as the second
    // refusal below shows.
    ASSERT_TRUE(upper.SetSpecial("5WYQRZBVRDSUMNOK.onion"));
    EXPECT_EQ(upper, address);

    // Every refusal leaves the address as it was.
    const CNetAddress before = Addr("8.8.8.8");
    for (const std::string bad : {
             ".onion",                    // no name at all
             "5wyqrzbvrdsumnok.ONION",    // the suffix is compared exactly
             "5wyqrzbvrdsumno.onion",     // 15 characters: 9 bytes
             "5wyqrzbvrdsumnokq.onion",   // 17 characters
             "5wyqrzbvrdsumnokqqqqqqqqqqqqqqqqqq.onion",
             "5wyqrzbvrdsumnok!.onion",   // junk after a whole name is no name
             "5wyqrzbvrdsumn0k.onion",    // '0' is outside the alphabet
             "5wyqrzbvrdsumnok",
             "5wyqrzbvrdsumnok.onion.",
         }) {
        // A fresh copy for each name, so that one failure does not spoil the checks after it.
        CNetAddress target = before;
        EXPECT_FALSE(target.SetSpecial(bad)) << bad;
        EXPECT_EQ(target, before) << bad;
    }
}

TEST(NetAddress, TextForms)
{
    EXPECT_EQ(Addr("1.2.3.4").ToString(), "1.2.3.4");
    EXPECT_EQ(Addr("1.2.3.4").ToStringIP(false), "1.2.3.4");
    // With false the text is built without shortening: eight groups in hex, no leading zeros in a
    // group, and no "::".
    EXPECT_EQ(Addr("2001:470::1").ToStringIP(false), "2001:470:0:0:0:0:0:1");
    EXPECT_EQ(Addr("::").ToStringIP(false), "0:0:0:0:0:0:0:0");
    EXPECT_EQ(Addr("fe80:abcd::ff").ToStringIP(false), "fe80:abcd:0:0:0:0:0:ff");
    // The system's numeric text is its own; it must name the same address.
    for (const char* text : {"2001:470::1", "::1", "fe80::1", "::ffff:0:8.8.4.4", "2001:db8:0:0:1:0:0:1"}) {
        // Texts are compared after parsing, because the system may shorten zero runs in its own
        // way.
        EXPECT_EQ(Addr(Addr(text).ToString()), Addr(text)) << text;
    }
}

TEST(NetAddress, OrderingAndEquality)
{
    EXPECT_LT(Addr("1.2.3.4"), Addr("1.2.3.5"));
    // They first differ at byte 10, where 0 is below ff; the later bytes no longer matter.
    EXPECT_LT(Addr("::1"), Addr("1.2.3.4"));  // ::1 has fewer leading bytes set than ::ffff:...
    EXPECT_LT(Addr("7fff::"), Addr("8000::"));  // bytes compare unsigned
    EXPECT_FALSE(Addr("8000::") < Addr("7fff::"));
    EXPECT_FALSE(Addr("1.2.3.4") < Addr("1.2.3.4"));
    EXPECT_NE(Addr("1.2.3.4"), Addr("::102:304"));  // the mapped form is not the compatible one
}

TEST(NetAddress, Hash64IsTheDigestsFirstEightBytesLittleEndian)
{
    // Double SHA-256 of the 16 bytes, computed independently.
    EXPECT_EQ(Addr("1.2.3.4").GetHash64(), 0x3a1dde7d472d5dcfULL);
    // Little-endian means the number's lowest byte comes first in the digest: this digest starts
    // 63 17 ec a9 cc 44 55 4a.
    EXPECT_EQ(Addr("2001:470::1").GetHash64(), 0x4a5544cca9ec1763ULL);
}

TEST(NetAddress, ReachabilityScores)
{
    const CNetAddress ipv4 = Addr("8.8.8.8");
    const CNetAddress ipv6 = Addr("2001:470::1");
    const CNetAddress sixToFour = Addr("2002:808:404::1");
    const CNetAddress rfc6052 = Addr("64:ff9b::8.8.4.4");
    const CNetAddress rfc6145 = Addr("::ffff:0:8.8.4.4");
    const CNetAddress onion = RawAddr("fd87d87eeb435a000000000000000000");
    const CNetAddress teredo = Addr("2001:0:4136:e378:8000:63bf:f7f7:fbfb");
    const CNetAddress priv = Addr("10.0.0.1");
    const CNetAddress* none = nullptr;

    struct Case {
        const CNetAddress* ours;
        const CNetAddress* theirs;
        int score;
    };
    // In this table an IPv4 address of ours scores REACH_IPV4 for every partner. IPv6, onion and
    // Teredo ones drop to REACH_DEFAULT for a partner on IPv4, and an unroutable partner is
    // treated like none at all.
    const Case cases[] = {
        // An unroutable local address serves nobody.
        {&priv, none, REACH_NONE}, {&priv, &ipv4, REACH_NONE},
        // Partner IPv4.
        {&ipv4, &ipv4, REACH_IPV4}, {&ipv6, &ipv4, REACH_DEFAULT}, {&onion, &ipv4, REACH_DEFAULT},
        {&teredo, &ipv4, REACH_DEFAULT},
        // Partner IPv6: native beats tunnelled.
        {&ipv4, &ipv6, REACH_IPV4}, {&ipv6, &ipv6, REACH_IPV6_NATIVE}, {&sixToFour, &ipv6, REACH_IPV6_TUNNELLED},
        {&rfc6052, &ipv6, REACH_IPV6_TUNNELLED}, {&rfc6145, &ipv6, REACH_IPV6_TUNNELLED},
        {&onion, &ipv6, REACH_DEFAULT}, {&teredo, &ipv6, REACH_TEREDO},
        // Partner onion.
        {&ipv4, &onion, REACH_IPV4}, {&ipv6, &onion, REACH_DEFAULT}, {&onion, &onion, REACH_ONION},
        {&teredo, &onion, REACH_DEFAULT},
        // Partner Teredo.
        {&ipv4, &teredo, REACH_IPV4}, {&ipv6, &teredo, REACH_IPV6_TUNNELLED}, {&onion, &teredo, REACH_DEFAULT},
        {&teredo, &teredo, REACH_TEREDO},
        // No partner, or an unroutable one.
        {&ipv4, none, REACH_IPV4}, {&ipv6, none, REACH_IPV6_TUNNELLED}, {&onion, none, REACH_ONION},
        {&teredo, none, REACH_TEREDO}, {&ipv6, &priv, REACH_IPV6_TUNNELLED}, {&onion, &priv, REACH_ONION},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ours->GetReachabilityFrom(c.theirs), c.score)
            << c.ours->ToString() << " from " << (c.theirs ? c.theirs->ToString() : "no partner");
    }
}

TEST(NetAddress, SerializesAsItsSixteenBytes)
{
    const std::string hex = "00000000000000000000ffff01020304";
    EXPECT_EQ(nettest::SerializedHex(Addr("1.2.3.4"), SER_NETWORK, 0), hex);
    // Written for the network and read back as from disk: the stream type does not change the
    // format.
    CDataStream stream(ParseHex(hex), SER_DISK, 0);
    CNetAddress read;
    stream >> read;
    EXPECT_EQ(read, Addr("1.2.3.4"));
    // 15 bytes, one too few: the read must throw rather than let a partly filled address pass
    // unnoticed.
    CDataStream shortStream(ParseHex("00000000000000000000ffff010203"), SER_NETWORK, 0);
    EXPECT_THROW(shortStream >> read, std::ios_base::failure);
}
