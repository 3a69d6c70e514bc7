/*
 * Expiry is applied in Store alone, so a payload past its time still answers Find until the next
 * Store comes along.
 */
#include "net/relay_map.h"

void CRelayMap::Store(const CInv& inv, const CDataStream& payload, int64_t nNow)
{
    LOCK(cs_mapRelay);
    // Stopping at the first unexpired entry is enough because each entry gets the same lifetime:
    // as long as nNow does not go backwards, the queue is in expiry order.
    while (!vRelayExpiration.empty() && vRelayExpiration.front().first < nNow) {
        mapRelay.erase(vRelayExpiration.front().second);
        vRelayExpiration.pop_front();
    }
    mapRelay.emplace(inv, payload);
    vRelayExpiration.emplace_back(nNow + RELAY_PAYLOAD_LIFETIME, inv);
}

bool CRelayMap::Find(const CInv& inv, CDataStream& payload) const
{
    LOCK(cs_mapRelay);
    const auto it = mapRelay.find(inv);
    if (it == mapRelay.end()) return false;
    payload = it->second;
    return true;
}

void CRelayMap::Erase(const CInv& inv)
{
    LOCK(cs_mapRelay);
    mapRelay.erase(inv);
}

size_t CRelayMap::size() const
{
    LOCK(cs_mapRelay);
    return mapRelay.size();
}

CRelayMap& GetRelayMap()
{
    static CRelayMap relayMap;
    return relayMap;
}
