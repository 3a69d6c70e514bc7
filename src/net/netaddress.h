// A network address (IPv4, IPv6 or onion) in one 16-byte form, its classification into the
// reserved ranges, routability, network, network group, reachability score and text forms.
// A plain value: freely copied, no locking.
#ifndef ZORVANE_NET_NETADDRESS_H
#define ZORVANE_NET_NETADDRESS_H

#include "compat/socket.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <string>
#include <vector>

// The network of an address; also the index of the proxy table.
enum Network {
    NET_UNROUTABLE = 0,  // private, reserved, local or invalid
    NET_IPV4,
    NET_IPV6,            // routable IPv6, Teredo and 6to4 included
    NET_ONION,
    NET_MAX,             // the number of networks; never the network of an address
};

// How well a local address serves a peer; larger is better.
enum Reachability {
    REACH_NONE = 0,
    REACH_DEFAULT,
    REACH_TEREDO,
    REACH_IPV6_TUNNELLED,
    REACH_IPV4,
    REACH_IPV6_NATIVE,
    REACH_ONION,
};

// The 16 bytes in network order (an IPv6 address as written). IPv4 a.b.c.d is held as
// ::ffff:a.b.c.d, an onion address as fd87:d87e:eb43::/48 followed by the 80 bits its name
// encodes; anything else is IPv6. The default is the unspecified address, which is not valid.
class CNetAddress
{
public:
    CNetAddress();
    explicit CNetAddress(const in_addr& ipv4);
    explicit CNetAddress(const in6_addr& ipv6);

    // NET_IPV4 reads 4 bytes (stored in the mapped form), NET_IPV6 16 bytes. Any other network
    // is a programming error (assertion "invalid network").
    void SetRaw(Network network, const uint8_t* data);
    // Accepts "<16 base32 characters>.onion" (the suffix in lower case, the name in either case)
    // and stores that onion address. Anything else gives false and leaves the address unchanged.
    bool SetSpecial(const std::string& name);

    // The byte at position 15 - n: n counts from the least significant byte.
    unsigned int GetByte(int n) const { return ip[15 - n]; }
    // Bytes 12 to 15 for an IPv4 address; false (nothing written) otherwise.
    bool GetInAddr(in_addr* ipv4) const;
    // All 16 bytes; always true.
    bool GetIn6Addr(in6_addr* ipv6) const;
    const uint8_t* GetBytes() const { return ip; }

    bool IsIPv4() const;     // ::ffff:0:0/96
    bool IsIPv6() const;     // neither IPv4 nor onion
    bool IsOnion() const;    // fd87:d87e:eb43::/48
    bool IsRFC1918() const;  // 10/8, 172.16/12, 192.168/16
    bool IsRFC2544() const;  // 198.18/15
    bool IsRFC3927() const;  // 169.254/16
    bool IsRFC6598() const;  // 100.64/10
    bool IsRFC5737() const;  // 192.0.2/24, 198.51.100/24, 203.0.113/24
    bool IsRFC3849() const;  // 2001:db8::/32 (documentation)
    bool IsRFC3964() const;  // 2002::/16 (6to4)
    bool IsRFC6052() const;  // 64:ff9b::/96
    bool IsRFC4380() const;  // 2001::/32 (Teredo)
    bool IsRFC4862() const;  // fe80::/64
    bool IsRFC4193() const;  // fc00::/7
    bool IsRFC6145() const;  // ::ffff:0:0:0/96
    bool IsRFC4843() const;  // 2001:10::/28 (ORCHID)
    bool IsLocal() const;    // 127/8, 0/8, ::1
    bool IsMulticast() const;  // 224/4, ff00::/8
    // False for the zero address, 0.0.0.0, 255.255.255.255, the documentation range and an
    // address that starts with the tail of the IPv4-mapped prefix (read three bytes out of step).
    bool IsValid() const;
    // Valid and in no private, reserved, link-local or local range. Onion addresses are routable.
    bool IsRoutable() const;

    // NET_UNROUTABLE unless routable; then NET_IPV4, NET_ONION or NET_IPV6.
    Network GetNetwork() const;
    // The network group peers are spread over: a class byte and the group's prefix bits.
    std::vector<unsigned char> GetGroup() const;
    // The first 8 bytes of the double SHA-256 of the 16 bytes, as a little-endian number.
    uint64_t GetHash64() const;
    // How well this (local) address serves a peer at partner (nullptr: no partner known).
    int GetReachabilityFrom(const CNetAddress* partner = nullptr) const;

    // Onion: "<name>.onion". Otherwise with fUseGetnameinfo the system's numeric text, else (or
    // when the system fails) "a.b.c.d" or eight hexadecimal words without zero compression.
    std::string ToStringIP(bool fUseGetnameinfo = true) const;
    std::string ToString() const { return ToStringIP(true); }

    friend bool operator==(const CNetAddress& a, const CNetAddress& b);
    friend bool operator!=(const CNetAddress& a, const CNetAddress& b) { return !(a == b); }
    // Unsigned byte-wise order of the 16 bytes.
    friend bool operator<(const CNetAddress& a, const CNetAddress& b);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(ip);
    }

protected:
    uint8_t ip[16];

private:
    // GetNetwork widened for the reachability score: 4 for no address, 5 for Teredo.
    static int GetExtendedNetwork(const CNetAddress* address);
};

// The fixed numeric texts: "a.b.c.d" of 4 bytes, and the eight big-endian 16-bit words of 16
// bytes as "%x:%x:%x:%x:%x:%x:%x:%x" (no zero compression, no leading zeros).
std::string FormatIPv4Bytes(const uint8_t* bytes);
std::string FormatIPv6Words(const uint8_t* bytes);

#endif // ZORVANE_NET_NETADDRESS_H
