// The proxy configuration: one SOCKS5 proxy per network of the destination, and one for
// connections by name (the proxy resolves the name). Process-wide; every entry starts unset.
// Guarded by cs_proxyTable, a leaf lock held only while an entry is copied or compared.
#ifndef ZORVANE_NET_PROXY_H
#define ZORVANE_NET_PROXY_H

#include "net/endpoint.h"
#include "net/netaddress.h"

#include <string>

// Default of "-proxyrandomize".
inline constexpr bool DEFAULT_PROXYRANDOMIZE = true;

class CProxySetting
{
public:
    CProxySetting() : fRandomizeCredentials(false) {}
    explicit CProxySetting(const CNetEndpoint& proxyIn, bool fRandomizeCredentialsIn = false)
        : proxy(proxyIn), fRandomizeCredentials(fRandomizeCredentialsIn)
    {
    }

    // Whether the proxy's address is valid; the port is not examined.
    bool IsValid() const { return proxy.IsValid(); }

    CNetEndpoint proxy;
    // Authenticate every connection with fresh random credentials (Tor stream isolation).
    bool fRandomizeCredentials;
};

// SOCKS5 username and password, at most 255 bytes each.
struct CProxyCredentials {
    std::string username;
    std::string password;
};

// network must be below NET_MAX (assertion "net >= 0 && net < NET_MAX"). An invalid setting is
// refused with false and the table is unchanged.
bool SetNetworkProxy(Network net, const CProxySetting& setting);
// False when the network has no proxy; else the setting is copied out.
bool GetNetworkProxy(Network net, CProxySetting& setting);
// Whether address is the address of a network's proxy that is set (ports are not compared; the
// name proxy is not consulted).
bool IsProxyAddress(const CNetAddress& address);

// The proxy for connections by name; an invalid setting is refused with false.
bool SetNameLookupProxy(const CProxySetting& setting);
bool GetNameLookupProxy(CProxySetting& setting);
bool HasNameLookupProxy();

// Tests only: unsets every proxy. While no other thread uses the table.
void ResetProxiesForTesting();

#endif // ZORVANE_NET_PROXY_H
