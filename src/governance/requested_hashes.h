// The hashes of items the node asked peers for and has not received yet: each request with the peer
// it was asked of and the time it lapses. A hash asked of several peers has a request for each, and
// an arriving copy takes only the request of the peer that sent it: a copy from a peer that was not
// asked takes nothing, so it cannot make the asked peer's answer look unrequested. Bounded per peer
// (beyond its share a peer's oldest request goes) and in all (beyond the capacity the oldest request
// of the peer holding the most goes), and a peer's requests go when it leaves: a peer can hold no
// more than what the node asked of it, and only while it is connected. No lock: the owner guards it.
#ifndef ZORVANE_GOVERNANCE_REQUESTED_HASHES_H
#define ZORVANE_GOVERNANCE_REQUESTED_HASHES_H

#include "serialize/uint256.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <utility>

class CRequestedHashes
{
public:
    // 0 for a capacity: none. A request lapses nTimeout seconds after it was made.
    CRequestedHashes(size_t nCapacityIn, size_t nPerPeerCapacityIn, int64_t nTimeoutIn)
        : nCapacity(nCapacityIn), nPerPeerCapacity(nPerPeerCapacityIn), nTimeout(nTimeoutIn)
    {
    }

    // The hash asked of the peer at nNow (a request of it already made of this peer counts from
    // now on); the requests of other peers stay. False when the hash was asked before, of any
    // peer, and that request had not lapsed.
    bool Insert(const uint256& hash, int32_t nPeer, int64_t nNow)
    {
        ExpirePeer(nPeer, nNow);
        const bool fNew = !HasOpenRequest(hash, nNow);
        const auto it = mapRequests.find(Key(hash, nPeer));
        if (it != mapRequests.end()) Erase(it);
        const auto itPeer = mapPeerOrder.find(nPeer);
        if (nPerPeerCapacity != 0 && itPeer != mapPeerOrder.end() && itPeer->second.size() >= nPerPeerCapacity) {
            Erase(mapRequests.find(Key(itPeer->second.front(), nPeer)));
        }
        if (nCapacity != 0 && mapRequests.size() >= nCapacity) EvictFromLargestPeer();
        std::list<uint256>& listOrder = mapPeerOrder[nPeer];
        listOrder.push_back(hash);
        mapRequests.emplace(Key(hash, nPeer), Request{nNow + nTimeout, std::prev(listOrder.end())});
        return fNew;
    }
    // Removes the peer's request of the hash; whether the peer was asked for it and that request
    // had not lapsed at nNow. The requests of other peers stay.
    bool Take(const uint256& hash, int32_t nPeer, int64_t nNow)
    {
        const auto it = mapRequests.find(Key(hash, nPeer));
        if (it == mapRequests.end()) return false;
        const bool fLive = it->second.nDeadline >= nNow;
        Erase(it);
        return fLive;
    }
    // Asked of some peer.
    bool Contains(const uint256& hash) const
    {
        const auto it = mapRequests.lower_bound(Key(hash, std::numeric_limits<int32_t>::min()));
        return it != mapRequests.end() && it->first.first == hash;
    }
    // The peer's requests go.
    void ForgetPeer(int32_t nPeer)
    {
        const auto itPeer = mapPeerOrder.find(nPeer);
        if (itPeer == mapPeerOrder.end()) return;
        for (const uint256& hash : itPeer->second) mapRequests.erase(Key(hash, nPeer));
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
    // Requests, one per hash and peer asked.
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
    using Key = std::pair<uint256, int32_t>;
    struct Request {
        int64_t nDeadline;
        std::list<uint256>::iterator itOrder;
    };

    bool HasOpenRequest(const uint256& hash, int64_t nNow) const
    {
        for (auto it = mapRequests.lower_bound(Key(hash, std::numeric_limits<int32_t>::min()));
             it != mapRequests.end() && it->first.first == hash; ++it) {
            if (it->second.nDeadline >= nNow) return true;
        }
        return false;
    }
    void Erase(std::map<Key, Request>::iterator it)
    {
        const auto itPeer = mapPeerOrder.find(it->first.second);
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
            const auto it = mapRequests.find(Key(listOrder.front(), nPeer));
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
        if (itLargest != mapPeerOrder.end()) Erase(mapRequests.find(Key(itLargest->second.front(), itLargest->first)));
    }

    size_t nCapacity;
    size_t nPerPeerCapacity;
    int64_t nTimeout;
    std::map<Key, Request> mapRequests;
    // Per peer, its requests oldest first.
    std::map<int32_t, std::list<uint256>> mapPeerOrder;
};

#endif // ZORVANE_GOVERNANCE_REQUESTED_HASHES_H
