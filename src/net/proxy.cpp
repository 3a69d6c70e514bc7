/*
 * Keeps the proxy table in file-level variables behind one lock. Settings are copied in and out
 * whole, so a caller never holds a reference into the table. An entry counts as unset when its
 * proxy address is not valid, so no separate flag is kept.
 */
#include "net/proxy.h"

#include "util/sync.h"

#include <cassert>

namespace {

CCriticalSection cs_proxyTable;
CProxySetting proxyInfo[NET_MAX];
CProxySetting nameProxy;

} // namespace

bool SetNetworkProxy(Network net, const CProxySetting& setting)
{
    assert(net >= 0 && net < NET_MAX);
    // Refusing invalid settings also means that a proxy once set can be replaced here but not
    // unset.
    if (!setting.IsValid()) return false;
    LOCK(cs_proxyTable);
    proxyInfo[net] = setting;
    return true;
}

bool GetNetworkProxy(Network net, CProxySetting& setting)
{
    assert(net >= 0 && net < NET_MAX);
    LOCK(cs_proxyTable);
    // On false the caller's setting is left as it was.
    if (!proxyInfo[net].IsValid()) return false;
    setting = proxyInfo[net];
    return true;
}

bool IsProxyAddress(const CNetAddress& address)
{
    LOCK(cs_proxyTable);
    for (const CProxySetting& setting : proxyInfo) {
        // An unset entry holds the zero address, which is nobody's proxy.
        if (setting.IsValid() && address == static_cast<const CNetAddress&>(setting.proxy)) return true;
    }
    return false;
}

bool SetNameLookupProxy(const CProxySetting& setting)
{
    if (!setting.IsValid()) return false;
    LOCK(cs_proxyTable);
    nameProxy = setting;
    return true;
}

bool GetNameLookupProxy(CProxySetting& setting)
{
    // The check and the copy share one lock, so the setting copied is the one found valid.
    LOCK(cs_proxyTable);
    if (!nameProxy.IsValid()) return false;
    setting = nameProxy;
    return true;
}

bool HasNameLookupProxy()
{
    LOCK(cs_proxyTable);
    // The answer can be outdated once the lock is released; a caller that needs the setting should
    // rely on the result of GetNameLookupProxy.
    return nameProxy.IsValid();
}

void ResetProxiesForTesting()
{
    LOCK(cs_proxyTable);
    for (CProxySetting& setting : proxyInfo) setting = CProxySetting();
    nameProxy = CProxySetting();
}
