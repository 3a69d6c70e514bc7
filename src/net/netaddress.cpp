/*
 * Holds an address as 16 bytes and answers questions about it by comparing those bytes with known
 * prefixes; no separate type tag is stored. SetRaw and SetSpecial fill the bytes, placing IPv4 and
 * onion addresses under fixed prefixes that IsIPv4 and IsOnion later look for. The range tests
 * feed IsValid and IsRoutable, and GetNetwork, GetGroup and GetReachabilityFrom ask IsRoutable
 * first, so changing one range test can move an address to another network, group and score.
 * ToStringIP turns the bytes back into text.
 */
#include "net/netaddress.h"

#include "crypto/hash.h"
#include "net/endpoint.h"
#include "util/format.h"
#include "util/strencodings.h"

#include <cassert>
#include <cstring>

namespace {

const uint8_t IPV4_MAPPED_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
const uint8_t ONION_PREFIX[6] = {0xfd, 0x87, 0xd8, 0x7e, 0xeb, 0x43};
const char ONION_SUFFIX[] = ".onion";
// sizeof counts the terminating zero, so one is taken off: 7 - 1 = 6 characters.
constexpr size_t ONION_SUFFIX_LENGTH = sizeof(ONION_SUFFIX) - 1;
// An onion name is 16 base32 characters: 80 bits.
constexpr size_t ONION_NAME_LENGTH = 16;
// 16 characters of 5 bits make 80 bits, or 10 bytes; with the 6-byte prefix they fill the 16-byte
// address exactly.
constexpr size_t ONION_NAME_BYTES = 10;

// The two networks the reachability score adds to Network.
constexpr int NET_EXTENDED_UNKNOWN = NET_MAX;
// NET_MAX is 4, so the two extra values are 4 and 5. They lie outside Network, which is why the
// score code works with int.
constexpr int NET_EXTENDED_TEREDO = NET_MAX + 1;

// Both buffers must hold at least len bytes. With len 16 this becomes a test for one exact
// address.
bool StartsWith(const uint8_t* ip, const uint8_t* prefix, size_t len)
{
    return std::memcmp(ip, prefix, len) == 0;
}

} // namespace

CNetAddress::CNetAddress()
{
    std::memset(ip, 0, sizeof(ip));
}

CNetAddress::CNetAddress(const in_addr& ipv4)
{
    // in_addr already holds its bytes in network order, so they are copied without swapping.
    SetRaw(NET_IPV4, reinterpret_cast<const uint8_t*>(&ipv4));
}

CNetAddress::CNetAddress(const in6_addr& ipv6)
{
    SetRaw(NET_IPV6, reinterpret_cast<const uint8_t*>(&ipv6));
}

void CNetAddress::SetRaw(Network network, const uint8_t* data)
{
    switch (network) {
    case NET_IPV4:
        std::memcpy(ip, IPV4_MAPPED_PREFIX, sizeof(IPV4_MAPPED_PREFIX));
        std::memcpy(ip + 12, data, 4);
        break;
    case NET_IPV6:
        // The bytes are taken as they come. An in6_addr that carries the IPv4-mapped or the onion
        // prefix is therefore classified as IPv4 or onion from then on, not as IPv6.
        std::memcpy(ip, data, 16);
        break;
    default:
        assert(!"invalid network");
    }
}

bool CNetAddress::SetSpecial(const std::string& name)
{
    // Rejects a bare ".onion" and keeps the unsigned subtraction below from wrapping around.
    if (name.size() <= ONION_SUFFIX_LENGTH) return false;
    const size_t nameLength = name.size() - ONION_SUFFIX_LENGTH;
    if (name.compare(nameLength, ONION_SUFFIX_LENGTH, ONION_SUFFIX) != 0) return false;
    // Ten bytes from exactly sixteen alphabet characters: the decoder stops quietly at the first
    // character outside the alphabet, so "<16 characters>!junk.onion" must not pass as the
    // address of its first sixteen.
    if (nameLength != ONION_NAME_LENGTH) return false;
    const std::vector<unsigned char> bytes = DecodeBase32Bytes(name.substr(0, nameLength).c_str());
    if (bytes.size() != ONION_NAME_BYTES) return false;
    // The address is first written here, after the last check, so a rejected name leaves the old
    // value whole.
    std::memcpy(ip, ONION_PREFIX, sizeof(ONION_PREFIX));
    std::memcpy(ip + sizeof(ONION_PREFIX), bytes.data(), ONION_NAME_BYTES);
    return true;
}

bool CNetAddress::GetInAddr(in_addr* ipv4) const
{
    if (!IsIPv4()) return false;
    std::memcpy(ipv4, ip + 12, 4);
    return true;
}

bool CNetAddress::GetIn6Addr(in6_addr* ipv6) const
{
    // An IPv4 address comes out in its ::ffff:a.b.c.d form, not as a failure.
    std::memcpy(ipv6, ip, 16);
    return true;
}

bool CNetAddress::IsIPv4() const
{
    return StartsWith(ip, IPV4_MAPPED_PREFIX, sizeof(IPV4_MAPPED_PREFIX));
}

bool CNetAddress::IsIPv6() const
{
    // Defined by exclusion, so Teredo, 6to4 and even the unspecified address count as IPv6 here.
    return !IsIPv4() && !IsOnion();
}

bool CNetAddress::IsOnion() const
{
    return StartsWith(ip, ONION_PREFIX, sizeof(ONION_PREFIX));
}

bool CNetAddress::IsRFC1918() const
{
    return IsIPv4() && (GetByte(3) == 10 || (GetByte(3) == 172 && GetByte(2) >= 16 && GetByte(2) <= 31) ||
                        (GetByte(3) == 192 && GetByte(2) == 168));
}

bool CNetAddress::IsRFC2544() const
{
    // A /15 leaves the lowest bit of the second octet free, hence the two values 18 and 19.
    return IsIPv4() && GetByte(3) == 198 && (GetByte(2) == 18 || GetByte(2) == 19);
}

bool CNetAddress::IsRFC3927() const
{
    return IsIPv4() && GetByte(3) == 169 && GetByte(2) == 254;
}

bool CNetAddress::IsRFC6598() const
{
    // A /10 fixes the top two bits of the second octet to 01, which is the range 64 to 127.
    return IsIPv4() && GetByte(3) == 100 && GetByte(2) >= 64 && GetByte(2) <= 127;
}

bool CNetAddress::IsRFC5737() const
{
    return IsIPv4() && ((GetByte(3) == 192 && GetByte(2) == 0 && GetByte(1) == 2) ||
                        (GetByte(3) == 198 && GetByte(2) == 51 && GetByte(1) == 100) ||
                        (GetByte(3) == 203 && GetByte(2) == 0 && GetByte(1) == 113));
}

bool CNetAddress::IsRFC3849() const
{
    static const uint8_t prefix[] = {0x20, 0x01, 0x0d, 0xb8};
    return StartsWith(ip, prefix, sizeof(prefix));
}

bool CNetAddress::IsRFC3964() const
{
    // The four bytes after this prefix are the embedded IPv4 address; GetGroup reads them from
    // offset 2.
    return ip[0] == 0x20 && ip[1] == 0x02;
}

bool CNetAddress::IsRFC6052() const
{
    // The prefix takes 12 bytes and leaves the last four for an IPv4 address, the same place as in
    // the mapped form.
    static const uint8_t prefix[] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    return StartsWith(ip, prefix, sizeof(prefix));
}

bool CNetAddress::IsRFC4380() const
{
    // Bytes 2 and 3 must be zero, so 2001:db8:: and 2001:10:: do not match.
    static const uint8_t prefix[] = {0x20, 0x01, 0, 0};
    return StartsWith(ip, prefix, sizeof(prefix));
}

bool CNetAddress::IsRFC4862() const
{
    // All 64 bits are compared: fe80::1 matches, fe80:0:0:1::1 does not.
    static const uint8_t prefix[] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0};
    return StartsWith(ip, prefix, sizeof(prefix));
}

bool CNetAddress::IsRFC4193() const
{
    // The mask drops the lowest bit, so both 0xfc and 0xfd match. The onion prefix starts with
    // 0xfd, so this is true for onion addresses too; IsRoutable has to allow for that.
    return (ip[0] & 0xfe) == 0xfc;
}

bool CNetAddress::IsRFC6145() const
{
    // Here ff ff stands at bytes 8 and 9, in the mapped prefix at 10 and 11, so no address matches
    // both.
    static const uint8_t prefix[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0};
    return StartsWith(ip, prefix, sizeof(prefix));
}

bool CNetAddress::IsRFC4843() const
{
    // 28 bits are three whole bytes and the upper half of the fourth: 2001:10:: up to 2001:1f:ffff
    // and so on.
    return ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0x00 && (ip[3] & 0xf0) == 0x10;
}

bool CNetAddress::IsLocal() const
{
    if (IsIPv4() && (GetByte(3) == 127 || GetByte(3) == 0)) return true;
    static const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return StartsWith(ip, loopback, sizeof(loopback));
}

bool CNetAddress::IsMulticast() const
{
    // The upper four bits 1110 give first octets 224 to 239. A mapped IPv4 address starts with
    // byte 0, so the second test cannot match it.
    return (IsIPv4() && (GetByte(3) & 0xf0) == 0xe0) || ip[0] == 0xff;
}

bool CNetAddress::IsValid() const
{
    // The last nine bytes of the IPv4-mapped prefix at the start: an address read out of step.
    static const uint8_t outOfStep[9] = {0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // A proper mapped address has zeros at bytes 7 and 8, so it passes this test.
    if (StartsWith(ip, outOfStep, sizeof(outOfStep))) return false;
    static const uint8_t zero[16] = {};
    if (StartsWith(ip, zero, sizeof(zero))) return false;
    if (IsRFC3849()) return false;
    if (IsIPv4()) {
        static const uint8_t broadcast[4] = {0xff, 0xff, 0xff, 0xff};
        if (StartsWith(ip + 12, broadcast, 4) || StartsWith(ip + 12, zero, 4)) return false;
    }
    return true;
}

bool CNetAddress::IsRoutable() const
{
    // Without the IsOnion exception every onion address would be unroutable, because its prefix
    // lies inside fc00::/7. Teredo, 6to4 and the two translated IPv4 forms are left out of this
    // list, so they stay routable and reach their own branches in GetGroup.
    return IsValid() && !(IsRFC1918() || IsRFC2544() || IsRFC3927() || IsRFC4862() || IsRFC6598() || IsRFC5737() ||
                          (IsRFC4193() && !IsOnion()) || IsRFC4843() || IsLocal());
}

Network CNetAddress::GetNetwork() const
{
    if (!IsRoutable()) return NET_UNROUTABLE;
    if (IsIPv4()) return NET_IPV4;
    if (IsOnion()) return NET_ONION;
    return NET_IPV6;
}

std::vector<unsigned char> CNetAddress::GetGroup() const
{
    std::vector<unsigned char> group;
    int groupClass;
    int start = 0;
    int bits;
    if (!IsRoutable()) {
        groupClass = NET_UNROUTABLE;
        // No prefix bits: all unroutable addresses share the one-byte group {0}.
        bits = 0;
    } else if (IsIPv4() || IsRFC6145() || IsRFC6052()) {
        groupClass = NET_IPV4;
        start = 12;
        bits = 16;
    } else if (IsRFC3964()) {
        groupClass = NET_IPV4;
        start = 2;
        bits = 16;
    } else if (IsRFC4380()) {
        // Teredo keeps the client's IPv4 address inverted in the last four bytes.
        return {static_cast<unsigned char>(NET_IPV4), static_cast<unsigned char>(GetByte(3) ^ 0xff),
                static_cast<unsigned char>(GetByte(2) ^ 0xff)};
    } else if (IsOnion()) {
        groupClass = NET_ONION;
        start = 6;
        // Four bits after the onion prefix split onion addresses into at most 16 groups.
        bits = 4;
    } else if (ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0x04 && ip[3] == 0x70) {
        // One provider hands out /36 networks from 2001:470::/32; group them by that size.
        groupClass = NET_IPV6;
        bits = 36;
    } else {
        groupClass = NET_IPV6;
        bits = 32;
    }
    group.push_back(static_cast<unsigned char>(groupClass));
    for (; bits >= 8; bits -= 8) group.push_back(ip[start++]);
    // The bits outside the prefix are set to one so that they cannot tell two members of a group
    // apart. With bits = 4 the mask is 0x0f: for 2001:470:1234:: byte 0x12 becomes 0x1f.
    if (bits > 0) group.push_back(static_cast<unsigned char>(ip[start] | ((1 << (8 - bits)) - 1)));
    return group;
}

uint64_t CNetAddress::GetHash64() const
{
    return Hash(ip, ip + sizeof(ip)).GetUint64(0);
}

int CNetAddress::GetExtendedNetwork(const CNetAddress* address)
{
    if (address == nullptr) return NET_EXTENDED_UNKNOWN;
    // Must come before GetNetwork, which would report a Teredo address as plain NET_IPV6.
    if (address->IsRFC4380()) return NET_EXTENDED_TEREDO;
    return address->GetNetwork();
}

int CNetAddress::GetReachabilityFrom(const CNetAddress* partner) const
{
    if (!IsRoutable()) return REACH_NONE;
    const int ours = GetExtendedNetwork(this);
    const int theirs = GetExtendedNetwork(partner);
    // These IPv6 forms embed an IPv4 address; for an IPv6 peer they score 3 instead of the native
    // 5.
    const bool fTunnelled = IsRFC3964() || IsRFC6052() || IsRFC6145();
    switch (theirs) {
    case NET_IPV4:
        return ours == NET_IPV4 ? REACH_IPV4 : REACH_DEFAULT;
    case NET_IPV6:
        // For an IPv6 peer the order is native IPv6 (5), IPv4 (4), tunnelled IPv6 (3), Teredo (2),
        // then the default (1).
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_IPV6) return fTunnelled ? REACH_IPV6_TUNNELLED : REACH_IPV6_NATIVE;
        if (ours == NET_EXTENDED_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    case NET_ONION:
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_ONION) return REACH_ONION;
        return REACH_DEFAULT;
    case NET_EXTENDED_TEREDO:
        if (ours == NET_IPV4) return REACH_IPV4;
        // Even native IPv6 gets the tunnelled score for a Teredo peer, which ranks it below IPv4.
        if (ours == NET_IPV6) return REACH_IPV6_TUNNELLED;
        if (ours == NET_EXTENDED_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    default:  // no partner, or an unroutable one
        if (ours == NET_IPV4) return REACH_IPV4;
        if (ours == NET_IPV6) return REACH_IPV6_TUNNELLED;
        if (ours == NET_ONION) return REACH_ONION;
        if (ours == NET_EXTENDED_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    }
}

std::string CNetAddress::ToStringIP(bool fUseGetnameinfo) const
{
    // Handled before the system call, since the system would print these bytes as an ordinary IPv6
    // address. Ten bytes encode to exactly 16 characters.
    if (IsOnion()) return EncodeBase32Bytes(ip + sizeof(ONION_PREFIX), ONION_NAME_BYTES) + ONION_SUFFIX;
    if (fUseGetnameinfo) {
        // The port plays no part in the text, so 0 will do.
        const CNetEndpoint endpoint(*this, 0);
        sockaddr_storage sockaddr;
        socklen_t socklen = sizeof(sockaddr);
        if (endpoint.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &socklen)) {
            char name[HOST_TEXT_BUFFER_SIZE] = {};
            // NI_NUMERICHOST asks for digits and prevents a name lookup; a failure falls through
            // to the fixed formats below.
            if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&sockaddr), socklen, name, sizeof(name),
                            nullptr, 0, NI_NUMERICHOST) == 0) {
                return name;
            }
        }
    }
    if (IsIPv4()) return FormatIPv4Bytes(ip + 12);
    return FormatIPv6Words(ip);
}

bool operator==(const CNetAddress& a, const CNetAddress& b)
{
    // An IPv4 address equals the same address given in its mapped IPv6 form, as both have the same
    // 16 bytes.
    return std::memcmp(a.ip, b.ip, sizeof(a.ip)) == 0;
}

bool operator<(const CNetAddress& a, const CNetAddress& b)
{
    // Agrees with operator==, which std::map needs when addresses are keys, as in
    // CFulfilledRequestManager.
    return std::memcmp(a.ip, b.ip, sizeof(a.ip)) < 0;
}

std::string FormatIPv4Bytes(const uint8_t* b)
{
    return FormatToString("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

std::string FormatIPv6Words(const uint8_t* b)
{
    // Each pair is joined high byte first: 0x20 and 0x01 give 2001. The loopback address prints as
    // 0:0:0:0:0:0:0:1.
    return FormatToString("%x:%x:%x:%x:%x:%x:%x:%x", b[0] << 8 | b[1], b[2] << 8 | b[3], b[4] << 8 | b[5],
                          b[6] << 8 | b[7], b[8] << 8 | b[9], b[10] << 8 | b[11], b[12] << 8 | b[13],
                          b[14] << 8 | b[15]);
}
