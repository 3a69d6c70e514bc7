/*
 * Turns text into addresses, endpoints and subnets. Host text goes through LookupInternal, which
 * tries the onion form first and then getaddrinfo. The endpoint functions first cut the port off
 * with SplitHostAndPort and attach it to each address found, while the address functions only
 * strip brackets. The single-result functions ask for one result and write their output only after
 * success. ParseSubnet and ParseNumericEndpoint pass fAllowLookup as false, so they cause no name
 * query. No state is kept between calls.
 */
#include "net/lookup.h"

#include "util/parse_numbers.h"

#include <cctype>

namespace {

bool HasEmbeddedNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

bool IsBracketed(const std::string& text)
{
    // The size test keeps front() and back() off an empty string and stops a lone "[" or "]" from
    // reaching substr with a length below zero.
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// The addresses of name: an onion name without asking the resolver, else what the resolver
// answers (numeric texts only unless fAllowLookup).
bool LookupInternal(const std::string& name, std::vector<CNetAddress>& addresses, unsigned int nMaxResults,
                    bool fAllowLookup)
{
    addresses.clear();
    if (HasEmbeddedNul(name)) return false;
    CNetAddress onion;
    // Tried before getaddrinfo so that an onion name is not sent out as a name query.
    if (onion.SetSpecial(name)) {
        addresses.push_back(onion);
        return true;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once per type, which would use
    // up nMaxResults with duplicates.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_NUMERICHOST makes getaddrinfo fail on anything but a numeric address instead of querying
    // for it.
    hints.ai_flags = fAllowLookup ? 0 : AI_NUMERICHOST;
    addrinfo* results = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) != 0) return false;
    // The limit counts stored addresses, so entries of other families skipped below do not use it
    // up.
    for (const addrinfo* entry = results; entry != nullptr && (nMaxResults == 0 || addresses.size() < nMaxResults);
         entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            addresses.emplace_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
            addresses.emplace_back(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
        }
    }
    freeaddrinfo(results);
    return !addresses.empty();
}

} // namespace

Network ParseNetworkName(const std::string& name)
{
    std::string lower;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a signed char above 127 would give.
    for (const char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "ipv4") return NET_IPV4;
    if (lower == "ipv6") return NET_IPV6;
    if (lower == "tor" || lower == "onion") return NET_ONION;
    return NET_UNROUTABLE;
}

std::string NetworkName(Network network)
{
    switch (network) {
    case NET_IPV4:
        return "ipv4";
    case NET_IPV6:
        return "ipv6";
    case NET_ONION:
        return "onion";
    default:
        return "";
    }
}

void SplitHostAndPort(const std::string& text, uint16_t& port, std::string& host)
{
    std::string rest = text;
    const size_t colon = rest.rfind(':');
    // A colon separates a port when it stands first, closes a bracketed host, or is the only one.
    const bool fHaveColon = colon != std::string::npos;
    // "[::1]:80" has its last colon right after "]", so port 80 is taken although the text holds
    // several colons.
    const bool fBracketed = fHaveColon && colon > 0 && rest.front() == '[' && rest[colon - 1] == ']';
    // In "::1" another colon precedes the last one, so the text is a bare IPv6 address and its
    // final group is not mistaken for port 1.
    const bool fMultipleColons = fHaveColon && colon > 0 && rest.rfind(':', colon - 1) != std::string::npos;
    if (fHaveColon && (colon == 0 || fBracketed || !fMultipleColons)) {
        int32_t n;
        // With "host:0" or "host:70000" the range test fails, so port keeps the caller's value and
        // the host remains the whole text, colon included.
        if (ParseInt32(rest.substr(colon + 1), &n) && n > 0 && n < 0x10000) {
            rest.resize(colon);
            port = static_cast<uint16_t>(n);
        }
    }
    host = IsBracketed(rest) ? rest.substr(1, rest.size() - 2) : rest;
}

bool LookupAddresses(const std::string& name, std::vector<CNetAddress>& addresses, unsigned int nMaxResults,
                     bool fAllowLookup)
{
    // LookupInternal, which clears the output itself, is not reached from here, so this exit has
    // to clear it.
    if (name.empty()) {
        addresses.clear();
        return false;
    }
    const std::string host = IsBracketed(name) ? name.substr(1, name.size() - 2) : name;
    return LookupInternal(host, addresses, nMaxResults, fAllowLookup);
}

bool LookupAddress(const std::string& name, CNetAddress& address, bool fAllowLookup)
{
    std::vector<CNetAddress> addresses;
    if (!LookupAddresses(name, addresses, 1, fAllowLookup)) return false;
    address = addresses.front();
    return true;
}

bool LookupEndpoints(const std::string& name, std::vector<CNetEndpoint>& endpoints, uint16_t portDefault,
                     bool fAllowLookup, unsigned int nMaxResults)
{
    endpoints.clear();
    // Checked on the whole text before splitting, because LookupInternal sees only the host and
    // would miss a NUL in the port part.
    if (name.empty() || HasEmbeddedNul(name)) return false;
    uint16_t port = portDefault;
    std::string host;
    SplitHostAndPort(name, port, host);
    std::vector<CNetAddress> addresses;
    if (!LookupInternal(host, addresses, nMaxResults, fAllowLookup)) return false;
    endpoints.reserve(addresses.size());
    for (const CNetAddress& address : addresses) endpoints.emplace_back(address, port);
    return true;
}

bool LookupEndpoint(const std::string& name, CNetEndpoint& endpoint, uint16_t portDefault, bool fAllowLookup)
{
    std::vector<CNetEndpoint> endpoints;
    if (!LookupEndpoints(name, endpoints, portDefault, fAllowLookup, 1)) return false;
    endpoint = endpoints.front();
    return true;
}

CNetEndpoint ParseNumericEndpoint(const std::string& name, uint16_t portDefault)
{
    CNetEndpoint endpoint;
    if (!LookupEndpoint(name, endpoint, portDefault, false)) return CNetEndpoint();
    return endpoint;
}

bool ParseSubnet(const std::string& text, CNetSubnet& subnet)
{
    const size_t slash = text.rfind('/');
    CNetAddress network;
    // Without a slash, slash is npos and substr returns the whole text, which then stands for a
    // single address.
    if (!LookupAddress(text.substr(0, slash), network, false)) return false;
    if (slash == std::string::npos) {
        subnet = CNetSubnet(network);
        return subnet.IsValid();
    }
    const std::string suffix = text.substr(slash + 1);
    int32_t prefixBits;
    if (ParseInt32(suffix, &prefixBits)) {
        subnet = CNetSubnet(network, prefixBits);
        return subnet.IsValid();
    }
    CNetAddress mask;
    if (!LookupAddress(suffix, mask, false)) return false;
    subnet = CNetSubnet(network, mask);
    return subnet.IsValid();
}
