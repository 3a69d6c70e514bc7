// The hashes of items the node asked peers for and has not received yet, each with the peer it
// was asked of and the time its request lapses. Bounded per peer (beyond its share a peer's
// oldest request goes) and in all (beyond the capacity the oldest request of the peer holding the
// most goes), and a peer's requests go when it leaves: a peer can hold no more than what the node
// asked of it, and only while it is connected. No lock: the owner guards it.
#ifndef ZORVANE_GOVERNANCE_REQUESTED_HASHES_H
#define ZORVANE_GOVERNANCE_REQUESTED_HASHES_H

#include "serialize/uint256.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>

class CRequestedHashes
{
public:
    // 0 for a capacity: none. A request lapses nTimeout seconds after it was made.
    CRequestedHashes(size_t nCapacityIn, size_t nPerPeerCapacityIn, int64_t nTimeoutIn)
        : nCapacity(nCapacityIn), nPerPeerCapacity(nPerPeerCapacityIn), nTimeout(nTimeoutIn)
    {
    }

    // The hash asked of the peer at nNow; a hash asked before counts from now on as asked of this
    // peer. False when the hash was asked before (of any peer) and its request had not lapsed.
    bool Insert(const uint256& hash, int32_t nPeer, int64_t nNow)
    {
        ExpirePeer(nPeer, nNow);
        bool fNew = true;
        const auto it = mapRequests.find(hash);
        if (it != mapRequests.end()) {
            fNew = it->second.nDeadline < nNow;
            Erase(it);
        }
        const auto itPeer = mapPeerOrder.find(nPeer);
        if (nPerPeerCapacity != 0 && itPeer != mapPeerOrder.end() && itPeer->second.size() >= nPerPeerCapacity) {
            Erase(mapRequests.find(itPeer->second.front()));
        }
        if (nCapacity != 0 && mapRequests.size() >= nCapacity) EvictFromLargestPeer();
        std::list<uint256>& listOrder = mapPeerOrder[nPeer];
        listOrder.push_back(hash);
        mapRequests.emplace(hash, Request{nPeer, nNow + nTimeout, std::prev(listOrder.end())});
        return fNew;
    }
    // Removes the hash; whether it was asked and its request had not lapsed at nNow.
    bool Take(const uint256& hash, int64_t nNow)
    {
        const auto it = mapRequests.find(hash);
        if (it == mapRequests.end()) return false;
        const bool fLive = it->second.nDeadline >= nNow;
        Erase(it);
        return fLive;
    }
    bool Contains(const uint256& hash) const { return mapRequests.count(hash) != 0; }
    // The peer's requests go.
    void ForgetPeer(int32_t nPeer)
    {
        const auto itPeer = mapPeerOrder.find(nPeer);
        if (itPeer == mapPeerOrder.end()) return;
        for (const uint256& hash : itPeer->second) mapRequests.erase(hash);
        mapPeerOrder.erase(itPeer);
    }
    // Every request lapsed at nNow goes.
    void Expire(int64_t nNow)
    {
        for (auto itPeer = mapPeerOrder.begin(); itPeer != mapPeerOrder.end();) {
            const auto itNext = std::next(itPeer);
            ExpirePeer(itPeer->first, nNow);
            itPeer = itNext;
        }
    }
    size_t Size() const { return mapRequests.size(); }
    size_t PeerSize(int32_t nPeer) const
    {
        const auto itPeer = mapPeerOrder.find(nPeer);
        return itPeer == mapPeerOrder.end() ? 0 : itPeer->second.size();
    }
    void Clear()
    {
        mapRequests.clear();
        mapPeerOrder.clear();
    }

private:
    struct Request {
        int32_t nPeer;
        int64_t nDeadline;
        std::list<uint256>::iterator itOrder;
    };

    void Erase(std::map<uint256, Request>::iterator it)
    {
        const auto itPeer = mapPeerOrder.find(it->second.nPeer);
        itPeer->second.erase(it->second.itOrder);
        if (itPeer->second.empty()) mapPeerOrder.erase(itPeer);
        mapRequests.erase(it);
    }
    // A peer's requests are made, and so lapse, in the order of its list.
    void ExpirePeer(int32_t nPeer, int64_t nNow)
    {
        const auto itPeer = mapPeerOrder.find(nPeer);
        if (itPeer == mapPeerOrder.end()) return;
        std::list<uint256>& listOrder = itPeer->second;
        while (!listOrder.empty()) {
            const auto it = mapRequests.find(listOrder.front());
            if (it->second.nDeadline >= nNow) return;
            mapRequests.erase(it);
            listOrder.pop_front();
        }
        mapPeerOrder.erase(itPeer);
    }
    void EvictFromLargestPeer()
    {
        const auto itLargest = std::max_element(mapPeerOrder.begin(), mapPeerOrder.end(), [](const auto& a, const auto& b) {
            return a.second.size() < b.second.size();
        });
        if (itLargest != mapPeerOrder.end()) Erase(mapRequests.find(itLargest->second.front()));
    }

    size_t nCapacity;
    size_t nPerPeerCapacity;
    int64_t nTimeout;
    std::map<uint256, Request> mapRequests;
    // Per peer, its requests oldest first.
    std::map<int32_t, std::list<uint256>> mapPeerOrder;
};

#endif // ZORVANE_GOVERNANCE_REQUESTED_HASHES_H
