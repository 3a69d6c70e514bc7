/*
 * Checks how text becomes networks, addresses, endpoints and subnets, and what a refusal does to
 * the caller's variables. Outputs are often filled beforehand with a recognisable value, so that
 * an unwanted write shows. On failure the list lookups empty their output, while the
 * single-address and single-endpoint ones leave it alone. Only the localhost test turns on name
 * lookup to get an answer and so needs the system's resolver.
 */
#include "net/lookup.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nettest::Addr;

// Two words are accepted for the onion network but NetworkName gives back only one, so the
// functions are not exact inverses. A trailing blank is not trimmed and makes the name unknown.
TEST(Lookup, NetworkNames)
{
    EXPECT_EQ(ParseNetworkName("ipv4"), NET_IPV4);
    EXPECT_EQ(ParseNetworkName("IPv4"), NET_IPV4);
    EXPECT_EQ(ParseNetworkName("IPV6"), NET_IPV6);
    EXPECT_EQ(ParseNetworkName("TOR"), NET_ONION);
    EXPECT_EQ(ParseNetworkName("Onion"), NET_ONION);
    EXPECT_EQ(ParseNetworkName("i2p"), NET_UNROUTABLE);
    EXPECT_EQ(ParseNetworkName(""), NET_UNROUTABLE);
    EXPECT_EQ(ParseNetworkName("ipv4 "), NET_UNROUTABLE);
    EXPECT_EQ(NetworkName(NET_IPV4), "ipv4");
    EXPECT_EQ(NetworkName(NET_IPV6), "ipv6");
    EXPECT_EQ(NetworkName(NET_ONION), "onion");
    EXPECT_EQ(NetworkName(NET_UNROUTABLE), "");
    EXPECT_EQ(NetworkName(NET_MAX), "");
}

TEST(Lookup, SplitHostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;  // the default is 1
    };
    const Case cases[] = {
        {"1.2.3.4:7899", "1.2.3.4", 7899},
        {"[::1]:7899", "::1", 7899},
        {"::1", "::1", 1},                  // several colons without brackets: no port
        {"[::1]", "::1", 1},
        {":7899", "", 7899},
        {"1.2.3.4:0", "1.2.3.4:0", 1},      // out of range: the text stays whole
        {"1.2.3.4:65536", "1.2.3.4:65536", 1},
        {"1.2.3.4:65535", "1.2.3.4", 65535},
        {"1.2.3.4:-1", "1.2.3.4:-1", 1},
        {"1.2.3.4:80x", "1.2.3.4:80x", 1},
        {"host:", "host:", 1},
        {"www.example.com:443", "www.example.com", 443},
        {"2001:470::1:7899", "2001:470::1:7899", 1},
        {"[2001:470::1]:7899", "2001:470::1", 7899},
        {"[1.2.3.4]:80", "1.2.3.4", 80},
        {"", "", 1},
        {"[]", "", 1},
        {"[", "[", 1},
    };
    for (const Case& c : cases) {
        // The port starts at the default and the host at a text no row expects: port 1 in a row
        // means no port was taken from the text, while the host must be written every time.
        uint16_t port = 1;
        std::string host = "unchanged";
        SplitHostAndPort(c.text, port, host);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(Lookup, NumericAddresses)
{
    CNetAddress address;
    ASSERT_TRUE(LookupAddress("1.2.3.4", address, false));
    EXPECT_EQ(address, Addr("1.2.3.4"));
    ASSERT_TRUE(LookupAddress("[1.2.3.4]", address, false));
    EXPECT_EQ(address, Addr("1.2.3.4"));
    ASSERT_TRUE(LookupAddress("[2001:470::1]", address, false));
    EXPECT_EQ(address, Addr("2001:470::1"));

    std::vector<CNetAddress> addresses = {Addr("9.9.9.9")};
    EXPECT_FALSE(LookupAddresses("", addresses, 0, true));
    EXPECT_TRUE(addresses.empty());
    // Refusals leave a single-address output untouched.
    address = Addr("9.9.9.9");
    // The explicit length of 12 keeps the NUL and the four characters after it; from the bare
    // literal the string would end at the NUL and be a valid address.
    for (const std::string& bad : std::vector<std::string>{"", "1.2.3.4:80", "not an address", "1.2.3.4/24", std::string("1.2.3.4\0junk", 12),
                                  "[1.2.3.4", "localhost"}) {
        EXPECT_FALSE(LookupAddress(bad, address, false)) << bad;
        EXPECT_EQ(address, Addr("9.9.9.9")) << bad;
    }
}

TEST(Lookup, OnionNamesNeverReachTheResolver)
{
    // The resolver would refuse the name with lookup off; it is decoded instead.
    std::vector<CNetAddress> addresses;
    ASSERT_TRUE(LookupAddresses("5wyqrzbvrdsumnok.onion", addresses, 0, false));
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_TRUE(addresses[0].IsOnion());
    EXPECT_EQ(addresses[0].ToString(), "5wyqrzbvrdsumnok.onion");

    CNetEndpoint endpoint;
    ASSERT_TRUE(LookupEndpoint("5wyqrzbvrdsumnok.onion:7899", endpoint, 1, false));
    EXPECT_EQ(endpoint.ToString(), "5wyqrzbvrdsumnok.onion:7899");
    // One character short: the 15 that are left decode to 9 bytes instead of 10, so the name is
    // refused.
    EXPECT_FALSE(LookupEndpoint("5wyqrzbvrdsumno.onion:7899", endpoint, 1, false));
}

TEST(Lookup, HostNamesOnlyWithLookupAllowed)
{
    std::vector<CNetAddress> addresses;
    EXPECT_FALSE(LookupAddresses("localhost", addresses, 0, false));
    ASSERT_TRUE(LookupAddresses("localhost", addresses, 0, true));
    ASSERT_FALSE(addresses.empty());
    for (const CNetAddress& address : addresses) EXPECT_TRUE(address.IsLocal()) << address.ToString();
    // The list still holds the previous answer, so a size of 1 shows both that the limit works and
    // that the list is replaced, not appended to.
    ASSERT_TRUE(LookupAddresses("localhost", addresses, 1, true));
    EXPECT_EQ(addresses.size(), 1u);
}

TEST(Lookup, Endpoints)
{
    struct Case {
        const char* name;
        bool ok;
        const char* endpoint;  // ToString(false) of the result
    };
    const Case cases[] = {
        {"1.2.3.4", true, "1.2.3.4:7899"},
        {"1.2.3.4:80", true, "1.2.3.4:80"},
        {"[1.2.3.4]:80", true, "1.2.3.4:80"},
        {"[2001:470::1]:80", true, "[2001:470:0:0:0:0:0:1]:80"},
        {"2001:470::1", true, "[2001:470:0:0:0:0:0:1]:7899"},
        {"[2001:470::1]", true, "[2001:470:0:0:0:0:0:1]:7899"},
        {"1.2.3.4:0", false, ""},
        {":80", false, ""},
        {"", false, ""},
        {"localhost:80", false, ""},
    };
    for (const Case& c : cases) {
        CNetEndpoint endpoint(Addr("9.9.9.9"), 9);
        EXPECT_EQ(LookupEndpoint(c.name, endpoint, 7899, false), c.ok) << c.name;
        EXPECT_EQ(endpoint.ToString(false), c.ok ? c.endpoint : "9.9.9.9:9") << c.name;
        // With names off, the numeric parser must agree with the lookup: the same endpoint on
        // success, a default-constructed invalid one on refusal.
        const CNetEndpoint parsed = ParseNumericEndpoint(c.name, 7899);
        EXPECT_EQ(parsed, c.ok ? endpoint : CNetEndpoint()) << c.name;
        EXPECT_EQ(parsed.IsValid(), c.ok) << c.name;
    }
    std::vector<CNetEndpoint> endpoints(3);
    EXPECT_FALSE(LookupEndpoints("", endpoints, 1, true, 0));
    EXPECT_TRUE(endpoints.empty());
}

TEST(Lookup, Subnets)
{
    struct Case {
        const char* text;
        bool ok;
        const char* subnet;  // ToString of the result; "" when the output must stay untouched
    };
    const Case cases[] = {
        {"1.2.3.4", true, "1.2.3.4/32"},
        {"1.2.3.4/24", true, "1.2.3.0/24"},
        {"1.2.3.4/255.255.0.0", true, "1.2.0.0/16"},
        {"1.2.3.4/255.0.255.0", true, "1.0.3.0/255.0.255.0"},
        {"1.2.3.4/0", true, "0.0.0.0/0"},
        {"1.2.3.4/+8", true, "1.0.0.0/8"},
        {"1.2.3.4/33", false, nullptr},   // parsed, but out of range: an invalid subnet
        {"1.2.3.4/-1", false, nullptr},
        {"0.0.0.0", false, nullptr},      // the single address is not valid
        {"1.2.3.4/abc", false, ""},
        {"1.2.3.4/", false, ""},
        {"localhost/24", false, ""},
        {"/24", false, ""},
        {"", false, ""},
        {"1.2.3.4/24/8", false, ""},
    };
    for (const Case& c : cases) {
        CNetSubnet subnet(Addr("9.9.9.9"));
        EXPECT_EQ(ParseSubnet(c.text, subnet), c.ok) << c.text;
        // A null text marks a third outcome: the input was parsed and the output overwritten, but
        // with an invalid subnet. The return value is false as for unparsable text, so only the
        // output tells them apart.
        if (c.subnet == nullptr) {
            EXPECT_FALSE(subnet.IsValid()) << c.text;
        } else if (c.ok) {
            EXPECT_EQ(subnet.ToString(), c.subnet) << c.text;
        } else {
            EXPECT_EQ(subnet, CNetSubnet(Addr("9.9.9.9"))) << c.text;
        }
    }
    CNetSubnet subnet;
    ASSERT_TRUE(ParseSubnet("2001:470::/32", subnet));
    // A /32 fixes the first four bytes, 20 01 04 70. The first address shares them; the second has
    // 71 in the fourth byte and falls outside.
    EXPECT_TRUE(subnet.Match(Addr("2001:470:ffff::1")));
    EXPECT_FALSE(subnet.Match(Addr("2001:471::1")));
    ASSERT_TRUE(ParseSubnet("[2001:470::1]", subnet));
    EXPECT_TRUE(subnet.Match(Addr("2001:470::1")));
}
