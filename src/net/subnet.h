// A network address with a 16-byte netmask: the unit of bans, "-whitelist" and the RPC
// allow-list.
#ifndef ZORVANE_NET_SUBNET_H
#define ZORVANE_NET_SUBNET_H

#include "net/netaddress.h"

#include <cstdint>
#include <string>

// The netmask is aligned with the address bytes (an IPv4 network has bytes 0 to 11 all ones);
// the network is stored masked once, at construction. The default subnet is not valid.
class CNetSubnet
{
public:
    CNetSubnet();
    // Prefix length counted from the start of the IPv4 part (0 to 32) or of the IPv6 address (0
    // to 128); any other length gives a subnet that is not valid.
    CNetSubnet(const CNetAddress& address, int32_t prefixBits);
    // Netmask bytes taken from mask (its IPv4 part for an IPv4 network); contiguity is not checked.
    CNetSubnet(const CNetAddress& address, const CNetAddress& mask);
    // The single address; valid when the address is.
    explicit CNetSubnet(const CNetAddress& address);

    // False when the subnet or the address is not valid; else whether the address lies inside.
    bool Match(const CNetAddress& address) const;
    bool IsValid() const { return valid; }
    // "<network>/<prefix bits>" for a contiguous mask, else "<network>/<mask in full>".
    std::string ToString() const;

    friend bool operator==(const CNetSubnet& a, const CNetSubnet& b);
    friend bool operator!=(const CNetSubnet& a, const CNetSubnet& b) { return !(a == b); }
    // By the network bytes, then the netmask bytes; validity is not compared.
    friend bool operator<(const CNetSubnet& a, const CNetSubnet& b);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(network, netmask, valid);
    }

private:
    // Sets the netmask to all ones and network to address; the constructors narrow from there.
    void Reset(const CNetAddress& address, bool validIn);
    // Applies the netmask to the network bytes.
    void ApplyNetmask();

    CNetAddress network;
    uint8_t netmask[16];
    bool valid;
};

#endif // ZORVANE_NET_SUBNET_H
