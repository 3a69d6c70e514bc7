// Short ways to spell the addresses the network tests use.
#ifndef ZORVANE_TEST_UNIT_NET_ADDRESS_MAKERS_H
#define ZORVANE_TEST_UNIT_NET_ADDRESS_MAKERS_H

#include "net/endpoint.h"
#include "net/netaddress.h"
#include "net/peer_address.h"

#include <cstdint>

// The IPv4 address a.b.c.d.
inline CNetAddress Ip4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    CNetAddress addr;
    addr.SetRaw(NET_IPV4, bytes);
    return addr;
}

// The n-th address of a routable range, n < 2^24: 23.(n >> 16).(n >> 8).n; addresses 256 * 256
// apart fall into different /16 groups.
inline CNetAddress NthIp4(uint32_t n)
{
    return Ip4(23, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n));
}

inline CPeerAddress Peer(const CNetAddress& addr, uint16_t port, uint32_t nTime,
                         uint64_t nServices = NODE_NETWORK)
{
    CPeerAddress peer(CNetEndpoint(addr, port), nServices);
    peer.nTime = nTime;
    return peer;
}

#endif // ZORVANE_TEST_UNIT_NET_ADDRESS_MAKERS_H
