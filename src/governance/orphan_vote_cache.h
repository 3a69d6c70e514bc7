// The votes held back until what they need is known (their object, or their masternode), each
// with its expiry time: a size-limited multimap (limited_cache.h) under which no vote orders
// before another, so each key holds at most one vote. Any peer can fill it, so beyond the
// capacity it is bounded in the bytes of its stored form and per sending peer: a peer that holds
// its share has further votes refused; a vote that does not fit in the bytes pushes the oldest
// out. Votes with no sender (local ones, retries) count against the bytes only. No lock: the
// owner guards it.
//
// Stored form: the multimap's, unchanged, read as the multimap reads it (its capacity included).
// Reading keeps the stored order, refills through the same bounds, newest kept, and drops votes no
// peer may send (CGovernanceVote::IsWellFormed); read votes have no peer.
#ifndef ZORVANE_GOVERNANCE_ORPHAN_VOTE_CACHE_H
#define ZORVANE_GOVERNANCE_ORPHAN_VOTE_CACHE_H

#include "governance/governance_vote.h"
#include "governance/limited_cache.h"
#include "serialize/serialize.h"
#include "serialize/version.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

// A vote with its expiry time, ordered by the vote alone.
using vote_time_pair_t = std::pair<CGovernanceVote, int64_t>;
struct VoteTimePairLess {
    bool operator()(const vote_time_pair_t& a, const vote_time_pair_t& b) const { return a.first < b.first; }
};

template <typename K>
class COrphanVoteCache
{
public:
    using cache_t = CLimitedCacheMultiMap<K, vote_time_pair_t, VoteTimePairLess>;
    using ItemList = typename cache_t::ItemList;
    static constexpr int32_t NO_PEER = -1;

    // 0 for any bound: none.
    explicit COrphanVoteCache(uint32_t nCapacityIn = 0, size_t nMaxBytesIn = 0, size_t nMaxPerPeerIn = 0)
        : nMaxBytes(nMaxBytesIn), nMaxPerPeer(nMaxPerPeerIn), cache(nCapacityIn)
    {
    }

    // False, nothing stored, when the peer holds its share, when the key holds a vote (after a
    // full cache evicted its oldest, as the multimap does) or when the vote alone exceeds the
    // bytes; otherwise the oldest go until it fits and it is stored.
    bool Insert(const K& key, const vote_time_pair_t& value, int32_t nPeer = NO_PEER)
    {
        if (nPeer != NO_PEER && nMaxPerPeer != 0 && PeerCount(nPeer) >= nMaxPerPeer) return false;
        if (cache.GetMaxSize() != 0 && cache.Size() >= cache.GetMaxSize()) EvictOldest();
        if (cache.HasKey(key)) return false;
        const size_t nSize = ItemSize(key, value);
        if (nMaxBytes != 0) {
            if (nSize > nMaxBytes) return false;
            while (nBytes + nSize > nMaxBytes && !cache.Items().empty()) EvictOldest();
        }
        if (!cache.Insert(key, value)) return false;
        mapSources[key] = Source{nPeer, nSize};
        nBytes += nSize;
        if (nPeer != NO_PEER) ++mapPeerCounts[nPeer];
        return true;
    }
    void GetValues(const K& key, std::vector<vote_time_pair_t>& valuesRet) const { cache.GetValues(key, valuesRet); }
    bool HasKey(const K& key) const { return cache.HasKey(key); }
    // Removes the key's vote (every vote of a key is equivalent to any other). The arguments may
    // refer into the item erased.
    void Erase(const K& key, const vote_time_pair_t& value)
    {
        const K keyErased = key;
        cache.Erase(keyErased, value);
        if (!cache.HasKey(keyErased)) Forget(keyErased);
    }
    void EvictOldest()
    {
        if (cache.Items().empty()) return;
        const K key = cache.Items().back().first;
        cache.EvictOldest();
        if (!cache.HasKey(key)) Forget(key);
    }
    // Newest first; a scan that erases takes the next item first.
    const ItemList& Items() const { return cache.Items(); }
    uint32_t Size() const { return cache.Size(); }
    uint32_t GetMaxSize() const { return cache.GetMaxSize(); }
    // The stored form's bytes of the items held.
    size_t Bytes() const { return nBytes; }
    size_t PeerCount(int32_t nPeer) const
    {
        const auto it = mapPeerCounts.find(nPeer);
        return it == mapPeerCounts.end() ? 0 : it->second;
    }
    void Clear()
    {
        cache.Clear();
        mapSources.clear();
        mapPeerCounts.clear();
        nBytes = 0;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        cache.Serialize(s);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        cache_t read(cache.GetMaxSize());
        read.Unserialize(s);
        cache = cache_t(read.GetMaxSize());
        mapSources.clear();
        mapPeerCounts.clear();
        nBytes = 0;
        const ItemList& items = read.Items();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it->second.first.IsWellFormed()) Insert(it->first, it->second);
        }
    }

private:
    struct Source {
        int32_t nPeer;
        size_t nSize;
    };

    size_t nMaxBytes;
    size_t nMaxPerPeer;
    cache_t cache;
    std::map<K, Source> mapSources;
    std::map<int32_t, size_t> mapPeerCounts;
    size_t nBytes = 0;

    static size_t ItemSize(const K& key, const vote_time_pair_t& value)
    {
        return static_cast<size_t>(GetSerializeSize(key, SER_DISK, CLIENT_VERSION) +
                                   GetSerializeSize(value, SER_DISK, CLIENT_VERSION));
    }
    void Forget(const K& key)
    {
        const auto it = mapSources.find(key);
        if (it == mapSources.end()) return;
        nBytes -= it->second.nSize;
        if (it->second.nPeer != NO_PEER) {
            const auto itPeer = mapPeerCounts.find(it->second.nPeer);
            if (itPeer != mapPeerCounts.end() && --itPeer->second == 0) mapPeerCounts.erase(itPeer);
        }
        mapSources.erase(it);
    }
};

#endif // ZORVANE_GOVERNANCE_ORPHAN_VOTE_CACHE_H
