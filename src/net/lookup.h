// Texts to addresses: network names, "host:port" splitting, numeric parsing and name lookup
// through the system resolver, and subnets. None of these log or throw; a text that does not
// parse gives false (or the all-zero endpoint) and leaves the outputs as documented.
//
// A text with an embedded NUL byte never parses: the resolver would read only its first part.
#ifndef ZORVANE_NET_LOOKUP_H
#define ZORVANE_NET_LOOKUP_H

#include "net/endpoint.h"
#include "net/netaddress.h"
#include "net/subnet.h"

#include <cstdint>
#include <string>
#include <vector>

// At most this many resolved endpoints are considered for a connection by name.
inline constexpr unsigned int MAX_CONNECT_LOOKUP_RESULTS = 256;

// "ipv4", "ipv6", "tor" or "onion" in any case; anything else is NET_UNROUTABLE.
Network ParseNetworkName(const std::string& name);
// "ipv4", "ipv6", "onion"; "" for any other value.
std::string NetworkName(Network network);

// Splits "host:port", "[host]:port", "[host]" or "host". A port is taken only when it is a
// decimal number from 1 to 65535 and the colon cannot belong to a bare IPv6 address; otherwise
// port keeps its value and the text stays whole. Brackets around the host are removed.
void SplitHostAndPort(const std::string& text, uint16_t& port, std::string& host);

// Resolves name (an onion name, a numeric address, "[...]"-bracketed or not, or a host name when
// fAllowLookup) into at most nMaxResults addresses (0: no limit). False when nothing was found;
// addresses is then empty.
bool LookupAddresses(const std::string& name, std::vector<CNetAddress>& addresses, unsigned int nMaxResults,
                     bool fAllowLookup);
// The first address of LookupAddresses; address is untouched on failure.
bool LookupAddress(const std::string& name, CNetAddress& address, bool fAllowLookup);

// As LookupAddresses for the host part of name; every endpoint gets the port of name, or
// portDefault when it names none.
bool LookupEndpoints(const std::string& name, std::vector<CNetEndpoint>& endpoints, uint16_t portDefault,
                     bool fAllowLookup, unsigned int nMaxResults);
// The first endpoint of LookupEndpoints; endpoint is untouched on failure.
bool LookupEndpoint(const std::string& name, CNetEndpoint& endpoint, uint16_t portDefault, bool fAllowLookup);
// A numeric endpoint (no name lookup), or the all-zero endpoint, which is not valid.
CNetEndpoint ParseNumericEndpoint(const std::string& name, uint16_t portDefault);

// "address", "address/prefix bits" or "address/mask", all numeric. The answer is the subnet's
// validity; when the text does not parse at all, subnet is untouched.
bool ParseSubnet(const std::string& text, CNetSubnet& subnet);

#endif // ZORVANE_NET_LOOKUP_H
