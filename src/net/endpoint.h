// A network address with a TCP port: the endpoint of a connection.
#ifndef ZORVANE_NET_ENDPOINT_H
#define ZORVANE_NET_ENDPOINT_H

#include "net/netaddress.h"

#include <cstdint>
#include <string>
#include <vector>

// The port is held in host order and serialized big-endian after the 16 address bytes.
class CNetEndpoint : public CNetAddress
{
public:
    CNetEndpoint();
    CNetEndpoint(const CNetAddress& address, uint16_t portIn);
    CNetEndpoint(const in_addr& ipv4, uint16_t portIn);
    CNetEndpoint(const in6_addr& ipv6, uint16_t portIn);
    // The family must match (assertions "addr.sin_family == AF_INET" and
    // "addr.sin6_family == AF_INET6"); callers holding an address of any family use SetSockAddr.
    explicit CNetEndpoint(const sockaddr_in& addr);
    explicit CNetEndpoint(const sockaddr_in6& addr);

    // Takes an IPv4 or IPv6 socket address; any other family gives false and changes nothing.
    bool SetSockAddr(const sockaddr* addr);
    // Writes the socket address into addr, which holds *addrlen bytes, and sets *addrlen to the
    // length used. False (nothing written) for an onion address or a buffer that is too small.
    bool GetSockAddr(sockaddr* addr, socklen_t* addrlen) const;

    uint16_t GetPort() const { return port; }
    void SetPort(uint16_t portIn) { port = portIn; }
    // The 16 address bytes, then the port's high and low byte.
    std::vector<unsigned char> GetKey() const;

    std::string ToStringPort() const;
    // "<ip>:<port>", IPv6 as "[<ip>]:<port>"; the flag as for ToStringIP.
    std::string ToStringIPPort(bool fUseGetnameinfo = true) const;
    std::string ToString(bool fUseGetnameinfo = true) const { return ToStringIPPort(fUseGetnameinfo); }

    friend bool operator==(const CNetEndpoint& a, const CNetEndpoint& b);
    friend bool operator!=(const CNetEndpoint& a, const CNetEndpoint& b) { return !(a == b); }
    // By the address bytes, then by the port.
    friend bool operator<(const CNetEndpoint& a, const CNetEndpoint& b);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(ip);
        uint8_t portBytes[2];
        if (!ser_action.ForRead()) WriteBE16(portBytes, port);
        READWRITE(portBytes);
        if (ser_action.ForRead()) port = ReadBE16(portBytes);
    }

protected:
    uint16_t port;
};

#endif // ZORVANE_NET_ENDPOINT_H
