/*
 * Represents a subnet as 16 network bytes plus 16 mask bytes, with IPv4 living in the last four.
 * The constructors start from an all-ones mask through Reset, narrow it, and then mask the network
 * once. Match, the comparisons and ToString rely on that stored form, so a change to the mask must
 * be followed by ApplyNetmask.
 */
#include "net/subnet.h"

#include "util/format.h"

#include <cstring>

namespace {

// An IPv4 network's mask starts at byte 12; bytes 0 to 11 always stay all ones.
int MaskStart(const CNetAddress& network)
{
    return network.IsIPv4() ? 12 : 0;
}

// The number of leading one bits of a contiguous mask byte, or -1 for a byte that is not one.
int PrefixBitsOfByte(uint8_t b)
{
    for (int bits = 0; bits <= 8; ++bits) {
        // The shift moves ones in from the upper byte and the cast keeps the low one: for 3 bits,
        // 0xff00 >> 3 is 0x1fe0, which leaves 0xe0.
        if (b == static_cast<uint8_t>(0xff00 >> bits)) return bits;
    }
    return -1;
}

} // namespace

CNetSubnet::CNetSubnet() : valid(false)
{
    std::memset(netmask, 0, sizeof(netmask));
}

CNetSubnet::CNetSubnet(const CNetAddress& address, int32_t prefixBits)
{
    Reset(address, true);
    const int start = MaskStart(network);
    const int maxBits = 128 - 8 * start;
    if (prefixBits < 0 || prefixBits > maxBits) {
        valid = false;
        return;
    }
    // Clears the host bits, counted from the most significant. An IPv4 /20 starts at bit 96 + 20 =
    // 116, so byte 14 becomes 0xf0 and byte 15 zero: 255.255.240.0.
    for (int bit = 8 * start + prefixBits; bit < 128; ++bit) netmask[bit / 8] &= ~(1 << (7 - bit % 8));
    ApplyNetmask();
}

CNetSubnet::CNetSubnet(const CNetAddress& address, const CNetAddress& mask)
{
    Reset(address, true);
    const int start = MaskStart(network);
    for (int i = start; i < 16; ++i) netmask[i] = mask.GetBytes()[i];
    ApplyNetmask();
}

CNetSubnet::CNetSubnet(const CNetAddress& address)
{
    // An all-ones mask would change no network byte, so ApplyNetmask is not needed.
    Reset(address, address.IsValid());
}

void CNetSubnet::Reset(const CNetAddress& address, bool validIn)
{
    network = address;
    std::memset(netmask, 0xff, sizeof(netmask));
    valid = validIn;
}

void CNetSubnet::ApplyNetmask()
{
    uint8_t masked[16];
    for (int i = 0; i < 16; ++i) masked[i] = network.GetBytes()[i] & netmask[i];
    // All 16 bytes are written back in IPv6 layout. An IPv4 network stays one because its first 12
    // bytes were masked with ones.
    network.SetRaw(NET_IPV6, masked);
}

bool CNetSubnet::Match(const CNetAddress& address) const
{
    if (!valid || !address.IsValid()) return false;
    for (int i = 0; i < 16; ++i) {
        // Only the address is masked here, since the network already is.
        if ((address.GetBytes()[i] & netmask[i]) != network.GetBytes()[i]) return false;
    }
    return true;
}

std::string CNetSubnet::ToString() const
{
    const int start = MaskStart(network);
    int bits = 0;
    bool fContiguous = true;
    int i = start;
    for (; i < 16 && netmask[i] == 0xff; ++i) bits += 8;
    if (i < 16) {
        const int partial = PrefixBitsOfByte(netmask[i]);
        if (partial < 0) {
            fContiguous = false;
        } else {
            bits += partial;
            for (++i; i < 16; ++i) {
                if (netmask[i] != 0) fContiguous = false;
            }
        }
    }
    if (fContiguous) return network.ToString() + FormatToString("/%u", bits);
    return network.ToString() + "/" + (start == 12 ? FormatIPv4Bytes(netmask + 12) : FormatIPv6Words(netmask));
}

bool operator==(const CNetSubnet& a, const CNetSubnet& b)
{
    return a.valid == b.valid && a.network == b.network && std::memcmp(a.netmask, b.netmask, 16) == 0;
}

bool operator<(const CNetSubnet& a, const CNetSubnet& b)
{
    return a.network < b.network || (a.network == b.network && std::memcmp(a.netmask, b.netmask, 16) < 0);
}
