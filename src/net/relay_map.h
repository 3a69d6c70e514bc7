// The relay map: the serialized payloads of the transactions this node announced, kept for 15
// minutes so that the getdata handler can answer from them.
#ifndef ZORVANE_NET_RELAY_MAP_H
#define ZORVANE_NET_RELAY_MAP_H

#include "net/inventory.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

// How long a relayed payload stays available.
inline constexpr int64_t RELAY_PAYLOAD_LIFETIME = 15 * 60;

// Thread-safe: cs_mapRelay, a leaf lock, guards the map and its expiry queue.
class CRelayMap
{
public:
    CRelayMap() = default;
    CRelayMap(const CRelayMap&) = delete;
    CRelayMap& operator=(const CRelayMap&) = delete;

    // Drops the entries whose expiry lies before nNow (seconds), then stores a copy of payload
    // under inv unless inv is present (the first payload stays until it expires), and queues an
    // expiry at nNow + RELAY_PAYLOAD_LIFETIME in either case.
    void Store(const CInv& inv, const CDataStream& payload, int64_t nNow);
    // A copy of the stored payload (type, version and read position included); false when absent.
    bool Find(const CInv& inv, CDataStream& payload) const;
    // Forgets the payload of an item its layer no longer stands by; its queued expiry stays
    // (a later Store of the item may then expire early).
    void Erase(const CInv& inv);
    size_t size() const;

private:
    mutable CCriticalSection cs_mapRelay;
    std::map<CInv, CDataStream> mapRelay;                    // cs_mapRelay
    std::deque<std::pair<int64_t, CInv>> vRelayExpiration;   // cs_mapRelay; in insertion order
};

// The process's one relay map.
CRelayMap& GetRelayMap();

#endif // ZORVANE_NET_RELAY_MAP_H
