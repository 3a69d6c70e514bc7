/*
 * Checks an address with a port through each form it takes outside the class: key and serialized
 * bytes, text, system socket addresses and sort order. Most tests build endpoints from literal
 * text and compare them with exact expected values. The socket tests go both ways, out to a system
 * structure and back, and then cover the inputs that must be refused.
 */
#include "net/endpoint.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <sys/un.h>

#include <cstring>

using nettest::Addr;
using nettest::RawAddr;

TEST(NetEndpoint, KeyAndSerializedFormEndInTheBigEndianPort)
{
    const CNetEndpoint endpoint(Addr("1.2.3.4"), 7899);
    // Sixteen address bytes come first, with IPv4 mapped behind ten zero bytes and ffff, then two
    // port bytes: 7899 is 0x1edb, so the high byte 1e precedes db.
    EXPECT_EQ(HexEncode(endpoint.GetKey()), "00000000000000000000ffff010203041edb");
    EXPECT_EQ(nettest::SerializedHex(endpoint, SER_NETWORK, 0), "00000000000000000000ffff010203041edb");

    // Reading splits the 18 bytes the same way: the last two, ffff, give 65535, the highest port.
    CDataStream stream(ParseHex("20010470000000000000000000000001ffff"), SER_NETWORK, 0);
    CNetEndpoint read;
    stream >> read;
    EXPECT_EQ(read, CNetEndpoint(Addr("2001:470::1"), 65535));
}

TEST(NetEndpoint, TextForms)
{
    EXPECT_EQ(CNetEndpoint(Addr("1.2.3.4"), 7899).ToString(), "1.2.3.4:7899");
    // Passing false gives a fixed spelling with all eight groups written out, so the whole string
    // can be compared.
    EXPECT_EQ(CNetEndpoint(Addr("2001:470::1"), 7899).ToStringIPPort(false), "[2001:470:0:0:0:0:0:1]:7899");
    EXPECT_EQ(CNetEndpoint(Addr("::1"), 0).ToStringPort(), "0");
    CNetAddress onion;
    ASSERT_TRUE(onion.SetSpecial("5wyqrzbvrdsumnok.onion"));
    EXPECT_EQ(CNetEndpoint(onion, 7899).ToString(), "5wyqrzbvrdsumnok.onion:7899");
    // An onion name has no system spelling, so the flag makes no difference.
    EXPECT_EQ(CNetEndpoint(onion, 7899).ToString(false), "5wyqrzbvrdsumnok.onion:7899");
    // With the system's text, an IPv6 endpoint is bracketed all the same.
    const std::string text = CNetEndpoint(Addr("2001:470::1"), 1).ToString();
    // Only the two ends are compared, since the system chooses how the address between them is
    // spelled.
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(text.size() - 3), "]:1");
}

TEST(NetEndpoint, SocketAddressesRoundTrip)
{
    for (const CNetEndpoint& endpoint :
         {CNetEndpoint(Addr("1.2.3.4"), 7899), CNetEndpoint(Addr("2001:470::1"), 65535), CNetEndpoint(Addr("::1"), 1)}) {
        SCOPED_TRACE(endpoint.ToString());
        sockaddr_storage storage;
        // Goes in as the room available and comes back as the size of the structure written.
        socklen_t len = sizeof(storage);
        ASSERT_TRUE(endpoint.GetSockAddr(reinterpret_cast<sockaddr*>(&storage), &len));
        EXPECT_EQ(len, endpoint.IsIPv4() ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        EXPECT_EQ(storage.ss_family, endpoint.IsIPv4() ? AF_INET : AF_INET6);
        CNetEndpoint back;
        ASSERT_TRUE(back.SetSockAddr(reinterpret_cast<const sockaddr*>(&storage)));
        EXPECT_EQ(back, endpoint);
    }

    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    // Socket structures hold the port in network byte order, so the constructor has to convert it
    // back.
    in4.sin_port = htons(7899);
    ASSERT_EQ(inet_pton(AF_INET, "9.8.7.6", &in4.sin_addr), 1);
    EXPECT_EQ(CNetEndpoint(in4), CNetEndpoint(Addr("9.8.7.6"), 7899));
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(1);
    ASSERT_EQ(inet_pton(AF_INET6, "2001:470::2", &in6.sin6_addr), 1);
    EXPECT_EQ(CNetEndpoint(in6), CNetEndpoint(Addr("2001:470::2"), 1));
}

TEST(NetEndpoint, SocketAddressRefusals)
{
    sockaddr_storage storage;
    // A known fill pattern makes a write by a refused call visible in the check below.
    std::memset(&storage, 0xAA, sizeof(storage));
    // An onion address has no socket address.
    socklen_t len = sizeof(storage);
    EXPECT_FALSE(CNetEndpoint(RawAddr("fd87d87eeb435a000000000000000000"), 1)
                     .GetSockAddr(reinterpret_cast<sockaddr*>(&storage), &len));
    // Buffers one byte too small are refused and left untouched.
    len = sizeof(sockaddr_in) - 1;
    EXPECT_FALSE(CNetEndpoint(Addr("1.2.3.4"), 1).GetSockAddr(reinterpret_cast<sockaddr*>(&storage), &len));
    len = sizeof(sockaddr_in6) - 1;
    EXPECT_FALSE(CNetEndpoint(Addr("2001:470::1"), 1).GetSockAddr(reinterpret_cast<sockaddr*>(&storage), &len));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&storage)[0], 0xAA);

    // A family other than IPv4 and IPv6 leaves the endpoint unchanged.
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    CNetEndpoint endpoint(Addr("1.2.3.4"), 5);
    EXPECT_FALSE(endpoint.SetSockAddr(reinterpret_cast<const sockaddr*>(&local)));
    EXPECT_EQ(endpoint, CNetEndpoint(Addr("1.2.3.4"), 5));
}

TEST(NetEndpoint, OrderByAddressThenPort)
{
    // The address decides first, so the higher port 9 still sorts before port 1.
    EXPECT_LT(CNetEndpoint(Addr("1.2.3.4"), 9), CNetEndpoint(Addr("1.2.3.5"), 1));
    EXPECT_LT(CNetEndpoint(Addr("1.2.3.4"), 1), CNetEndpoint(Addr("1.2.3.4"), 2));
    EXPECT_FALSE(CNetEndpoint(Addr("1.2.3.4"), 2) < CNetEndpoint(Addr("1.2.3.4"), 2));
    EXPECT_NE(CNetEndpoint(Addr("1.2.3.4"), 1), CNetEndpoint(Addr("1.2.3.4"), 2));
    // The address part alone compares equal.
    EXPECT_EQ(static_cast<const CNetAddress&>(CNetEndpoint(Addr("1.2.3.4"), 1)),
              static_cast<const CNetAddress&>(CNetEndpoint(Addr("1.2.3.4"), 2)));
    // A default endpoint equals the unset address with port 0, and does not count as valid.
    EXPECT_EQ(CNetEndpoint(), CNetEndpoint(CNetAddress(), 0));
    EXPECT_FALSE(CNetEndpoint().IsValid());
}
