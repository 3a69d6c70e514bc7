/*
 * Converts between socket addresses and an address with a port, and gives the pair its byte key,
 * text form and order. The port is swapped from network to host order on the way in and back on
 * the way out, so the code between works with plain numbers. Storage and comparison of the address
 * itself are left to the base class.
 */
#include "net/endpoint.h"

#include "util/format.h"

#include <cassert>
#include <cstring>

CNetEndpoint::CNetEndpoint() : port(0) {}

CNetEndpoint::CNetEndpoint(const CNetAddress& address, uint16_t portIn) : CNetAddress(address), port(portIn) {}

CNetEndpoint::CNetEndpoint(const in_addr& ipv4, uint16_t portIn) : CNetAddress(ipv4), port(portIn) {}

CNetEndpoint::CNetEndpoint(const in6_addr& ipv6, uint16_t portIn) : CNetAddress(ipv6), port(portIn) {}

CNetEndpoint::CNetEndpoint(const sockaddr_in& addr) : CNetAddress(addr.sin_addr), port(ntohs(addr.sin_port))
{
    assert(addr.sin_family == AF_INET);
}

CNetEndpoint::CNetEndpoint(const sockaddr_in6& addr) : CNetAddress(addr.sin6_addr), port(ntohs(addr.sin6_port))
{
    assert(addr.sin6_family == AF_INET6);
}

bool CNetEndpoint::SetSockAddr(const sockaddr* addr)
{
    // Only the family is read before the cast, so addr must point to a full structure of the
    // family it names.
    switch (addr->sa_family) {
    case AF_INET:
        *this = CNetEndpoint(*reinterpret_cast<const sockaddr_in*>(addr));
        return true;
    case AF_INET6:
        *this = CNetEndpoint(*reinterpret_cast<const sockaddr_in6*>(addr));
        return true;
    default:
        return false;
    }
}

bool CNetEndpoint::GetSockAddr(sockaddr* addr, socklen_t* addrlen) const
{
    if (IsIPv4()) {
        // The size test comes before any write, so a short buffer and its length stay as they
        // were.
        if (*addrlen < static_cast<socklen_t>(sizeof(sockaddr_in))) return false;
        *addrlen = sizeof(sockaddr_in);
        sockaddr_in* addrin = reinterpret_cast<sockaddr_in*>(addr);
        std::memset(addrin, 0, sizeof(sockaddr_in));
        if (!GetInAddr(&addrin->sin_addr)) return false;
        addrin->sin_family = AF_INET;
        addrin->sin_port = htons(port);
        return true;
    }
    if (IsIPv6()) {
        if (*addrlen < static_cast<socklen_t>(sizeof(sockaddr_in6))) return false;
        *addrlen = sizeof(sockaddr_in6);
        sockaddr_in6* addrin6 = reinterpret_cast<sockaddr_in6*>(addr);
        // Also zeroes the flow label and scope id, which are not filled in below.
        std::memset(addrin6, 0, sizeof(sockaddr_in6));
        if (!GetIn6Addr(&addrin6->sin6_addr)) return false;
        addrin6->sin6_family = AF_INET6;
        addrin6->sin6_port = htons(port);
        return true;
    }
    return false;
}

std::vector<unsigned char> CNetEndpoint::GetKey() const
{
    std::vector<unsigned char> key(ip, ip + sizeof(ip));
    // Port 8080 is 0x1f90 and gives the bytes 0x1f, 0x90.
    key.push_back(static_cast<unsigned char>(port >> 8));
    key.push_back(static_cast<unsigned char>(port & 0xff));
    return key;
}

std::string CNetEndpoint::ToStringPort() const
{
    return FormatToString("%u", port);
}

std::string CNetEndpoint::ToStringIPPort(bool fUseGetnameinfo) const
{
    // IPv6 text contains colons itself, so brackets mark where the port starts.
    if (IsIPv4() || IsOnion()) return ToStringIP(fUseGetnameinfo) + ":" + ToStringPort();
    return "[" + ToStringIP(fUseGetnameinfo) + "]:" + ToStringPort();
}

bool operator==(const CNetEndpoint& a, const CNetEndpoint& b)
{
    // The casts pick the base class comparison; without them this operator would call itself
    // without end.
    return static_cast<const CNetAddress&>(a) == static_cast<const CNetAddress&>(b) && a.port == b.port;
}

bool operator<(const CNetEndpoint& a, const CNetEndpoint& b)
{
    const CNetAddress& addressA = a;
    const CNetAddress& addressB = b;
    return addressA < addressB || (addressA == addressB && a.port < b.port);
}
