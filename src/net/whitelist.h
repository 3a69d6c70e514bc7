// The subnets whose peers are never refused or punished ("-whitelist").
#ifndef ZORVANE_NET_WHITELIST_H
#define ZORVANE_NET_WHITELIST_H

#include "net/subnet.h"
#include "util/sync.h"

#include <vector>

// Filled at start-up and never shrunk. Thread-safe (cs_vWhitelistedRange, a leaf lock).
class CWhitelist
{
public:
    CWhitelist() = default;
    CWhitelist(const CWhitelist&) = delete;
    CWhitelist& operator=(const CWhitelist&) = delete;

    // True when some whitelisted subnet contains addr.
    bool IsWhitelisted(const CNetAddress& addr)
    {
        LOCK(cs_vWhitelistedRange);
        for (const CNetSubnet& subnet : vWhitelistedRange) {
            if (subnet.Match(addr)) return true;
        }
        return false;
    }

    void AddWhitelistedRange(const CNetSubnet& subnet)
    {
        LOCK(cs_vWhitelistedRange);
        vWhitelistedRange.push_back(subnet);
    }

private:
    CCriticalSection cs_vWhitelistedRange;
    std::vector<CNetSubnet> vWhitelistedRange; // guarded by cs_vWhitelistedRange
};

#endif // ZORVANE_NET_WHITELIST_H
