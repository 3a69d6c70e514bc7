// Helpers of the network tests: addresses from numeric texts through the system's own parser
// (independent of the node's lookup code), and serialized bytes as hex.
#ifndef ZORVANE_TEST_UNIT_NET_NET_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_NET_NET_TEST_UTIL_H

#include "net/endpoint.h"
#include "serialize/streams.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>

namespace nettest {

// A numeric IPv4 or IPv6 text; a test fails on anything else.
inline CNetAddress Addr(const std::string& text)
{
    in_addr ipv4;
    if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1) return CNetAddress(ipv4);
    in6_addr ipv6;
    if (inet_pton(AF_INET6, text.c_str(), &ipv6) == 1) return CNetAddress(ipv6);
    ADD_FAILURE() << "not a numeric address: " << text;
    return CNetAddress();
}

// An onion address from its name; a test fails when the name is refused.
inline CNetAddress Onion(const std::string& name)
{
    CNetAddress address;
    EXPECT_TRUE(address.SetSpecial(name)) << name;
    return address;
}

// 16 address bytes from hex.
inline CNetAddress RawAddr(const std::string& hex)
{
    const std::vector<unsigned char> bytes = ParseHex(hex);
    EXPECT_EQ(bytes.size(), 16u) << hex;
    CNetAddress address;
    if (bytes.size() == 16) address.SetRaw(NET_IPV6, bytes.data());
    return address;
}

template <typename T>
std::string SerializedHex(const T& value, int nType, int nVersion)
{
    CDataStream stream(nType, nVersion);
    stream << value;
    return HexEncode(stream.begin(), stream.end());
}

} // namespace nettest

#endif // ZORVANE_TEST_UNIT_NET_NET_TEST_UTIL_H
