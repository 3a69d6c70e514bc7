/*
 * Checks subnets built from an address with a prefix length, with a mask or alone: which addresses
 * they match and how they print, compare and serialize. The network is masked when the subnet is
 * built, so host bits given to the constructor do not show afterwards. The first test runs a table
 * of cases; the others take up IPv6 text, onion addresses, ordering and the stored form.
 */
#include "net/subnet.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nettest::Addr;
using nettest::RawAddr;

namespace {

struct SubnetCase {
    CNetSubnet subnet;
    bool valid;
    std::string text;  // empty: not checked (an invalid subnet)
    std::vector<std::string> inside;
    std::vector<std::string> outside;
};

} // namespace

TEST(NetSubnet, ConstructionMatchingAndText)
{
    const SubnetCase cases[] = {
        {CNetSubnet(Addr("1.2.3.4"), 24), true, "1.2.3.0/24", {"1.2.3.0", "1.2.3.200", "1.2.3.255"},
         {"1.2.4.1", "1.2.2.255", "::102:304"}},
        {CNetSubnet(Addr("1.2.3.4"), 32), true, "1.2.3.4/32", {"1.2.3.4"}, {"1.2.3.5"}},
        {CNetSubnet(Addr("1.2.3.4"), 0), true, "0.0.0.0/0", {"8.8.8.8", "10.0.0.1", "255.255.255.254"},
         {"2001:470::1", "::1", "0.0.0.0"}},
        {CNetSubnet(Addr("1.2.255.4"), 17), true, "1.2.128.0/17", {"1.2.128.0", "1.2.255.255"}, {"1.2.127.255"}},
        {CNetSubnet(Addr("1.2.3.4"), 33), false, "", {}, {"1.2.3.4"}},
        {CNetSubnet(Addr("1.2.3.4"), -1), false, "", {}, {"1.2.3.4"}},
        {CNetSubnet(Addr("2001:470::1"), 128), true, "", {"2001:470::1"}, {"2001:470::2"}},
        {CNetSubnet(Addr("2001:470::1"), 129), false, "", {}, {"2001:470::1"}},
        {CNetSubnet(Addr("2001:470:ff::1"), 32), true, "", {"2001:470::", "2001:470:ffff::1"},
         {"2001:471::", "1.2.3.4"}},
        // Masks given as addresses: an IPv4 one is taken from its IPv4 part, any mask is accepted.
        {CNetSubnet(Addr("10.0.3.4"), Addr("255.0.255.0")), true, "10.0.3.0/255.0.255.0",
         {"10.9.3.9", "10.0.3.0"}, {"10.0.4.4", "11.0.3.4"}},
        {CNetSubnet(Addr("1.2.3.4"), Addr("255.255.0.0")), true, "1.2.0.0/16", {"1.2.9.9"}, {"1.3.0.0"}},
        {CNetSubnet(Addr("2001:470:1:2::1"), Addr("ffff:0:ffff::")), true, "", {"2001:9:1::"}, {"2001:470:2::"}},
        // A single address.
        {CNetSubnet(Addr("1.2.3.4")), true, "1.2.3.4/32", {"1.2.3.4"}, {"1.2.3.5"}},
        {CNetSubnet(Addr("0.0.0.0")), false, "", {}, {"0.0.0.0"}},
        {CNetSubnet(), false, "", {}, {"1.2.3.4", "::1"}},
    };
    for (const SubnetCase& c : cases) {
        SCOPED_TRACE(c.subnet.ToString());
        EXPECT_EQ(c.subnet.IsValid(), c.valid);
        if (!c.text.empty()) {
            EXPECT_EQ(c.subnet.ToString(), c.text);
        }
        for (const std::string& in : c.inside) EXPECT_TRUE(c.subnet.Match(Addr(in))) << in;
        for (const std::string& out : c.outside) EXPECT_FALSE(c.subnet.Match(Addr(out))) << out;
    }
}

TEST(NetSubnet, IPv6TextsUseThePrefixOrTheWholeMask)
{
    // The network prints in the system's form, the prefix or mask in the fixed one.
    const CNetSubnet prefix(Addr("2001:470:ff::1"), 32);
    EXPECT_EQ(prefix.ToString(), Addr("2001:470::").ToString() + "/32");
    const CNetSubnet host(Addr("2001:470::1"), 128);
    EXPECT_EQ(host.ToString(), Addr("2001:470::1").ToString() + "/128");
    const CNetSubnet mask(Addr("2001:470:1:2::1"), Addr("ffff:0:ffff::"));
    EXPECT_EQ(mask.ToString(), Addr("2001:0:1::").ToString() + "/ffff:0:ffff:0:0:0:0:0");
    // An IPv4-mapped mask over an IPv6 network still prints as eight words.
    const CNetSubnet mapped(Addr("2001:470::1"), Addr("::ffff:255.0.255.0"));
    // The mask's last three words are ffff, ff00 and ff00. The address's final 1 falls under a
    // zero byte, so the network is all zeros.
    EXPECT_EQ(mapped.ToString(), Addr("::").ToString() + "/0:0:0:0:0:ffff:ff00:ff00");
}

TEST(NetSubnet, OnionSubnetsMatchOnionAddresses)
{
    // 48 bits cover the six bytes fd87d87eeb43, and the ff bytes after them are masked away. The
    // address with eb44 differs within the sixth byte.
    const CNetSubnet onions(RawAddr("fd87d87eeb43ffffffffffffffffffff"), 48);
    EXPECT_TRUE(onions.Match(RawAddr("fd87d87eeb435a000000000000000000")));
    EXPECT_FALSE(onions.Match(Addr("fd87:d87e:eb44::1")));
}

TEST(NetSubnet, EqualityOrderingAndSerializedForm)
{
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4"), 24), CNetSubnet(Addr("1.2.3.99"), 24));
    EXPECT_NE(CNetSubnet(Addr("1.2.3.4"), 24), CNetSubnet(Addr("1.2.3.4"), 25));
    EXPECT_LT(CNetSubnet(Addr("1.2.3.0"), 24), CNetSubnet(Addr("1.2.4.0"), 24));
    EXPECT_LT(CNetSubnet(Addr("1.2.0.0"), 16), CNetSubnet(Addr("1.2.0.0"), 24));  // netmask bytes decide
    // Validity takes part in equality but not in the order.
    const CNetSubnet invalid(Addr("1.2.3.4"), 33);
    const CNetSubnet single(Addr("1.2.3.4"), 32);
    EXPECT_NE(invalid, single);
    // Neither sorts before the other, so a container ordered by < takes the two as one key
    // although they are unequal.
    EXPECT_FALSE(invalid < single);
    EXPECT_FALSE(single < invalid);

    const CNetSubnet subnet(Addr("1.2.3.4"), 24);
    const std::string hex = nettest::SerializedHex(subnet, SER_DISK, 0);
    // 33 bytes: the network as an IPv4-mapped address, the mask with 96 + 24 = 120 one bits, and
    // the validity flag.
    EXPECT_EQ(hex, "00000000000000000000ffff01020300"
                   "ffffffffffffffffffffffffffffff00"
                   "01");
    CDataStream stream(ParseHex(hex), SER_DISK, 0);
    CNetSubnet read;
    stream >> read;
    // Equality includes validity, so this also shows that the flag was read back.
    EXPECT_EQ(read, subnet);
    EXPECT_EQ(nettest::SerializedHex(CNetSubnet(), SER_DISK, 0), std::string(64, '0') + "00");
}
