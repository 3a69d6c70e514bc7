/*
 * Keeps two maps in step: the orphans by their own hash, and for each parent hash the set of
 * orphans that spend it. AddOrphan fills both and EraseOrphan undoes both; removal by peer or by
 * count goes through EraseOrphan, so the index keeps no hash the pool has dropped. AddOrphan does
 * not look at the count, which is bounded only when LimitOrphans is called.
 */
#include "p2p/orphan_pool.h"

#include "serialize/version.h"
#include "util/log.h"
#include "util/random.h"

std::map<uint256, COrphanEntry> mapOrphans;
std::map<uint256, std::set<uint256>> mapOrphansByPrev;

bool AddOrphan(const CTransaction& tx, NodeId peer)
{
    const uint256& hash = tx.GetHash();
    if (mapOrphans.count(hash)) return false;

    // Bounded per member so that the count bound bounds the memory: a peer could otherwise fill
    // the pool with the largest transactions there are.
    const uint64_t nSize = GetSerializeSize(tx, SER_NETWORK, PROTOCOL_VERSION);
    if (nSize > MAX_ORPHAN_TX_SIZE) {
        LogPrint("mempool", "ignoring large orphan tx (size: %u, hash: %s)\n", nSize, hash.ToString());
        return false;
    }

    mapOrphans.emplace(hash, COrphanEntry{tx, peer});
    for (const CTxIn& txin : tx.vin) mapOrphansByPrev[txin.prevout.hash].insert(hash);

    LogPrint("mempool", "stored orphan tx %s (mapsz %u prevsz %u)\n", hash.ToString(), mapOrphans.size(),
             mapOrphansByPrev.size());
    return true;
}

void EraseOrphan(const uint256& hash)
{
    const auto it = mapOrphans.find(hash);
    if (it == mapOrphans.end()) return;
    for (const CTxIn& txin : it->second.tx.vin) {
        const auto itPrev = mapOrphansByPrev.find(txin.prevout.hash);
        // Two inputs may spend the same parent: the first pass can drop the set, and the second
        // then finds none.
        if (itPrev == mapOrphansByPrev.end()) continue;
        itPrev->second.erase(hash);
        if (itPrev->second.empty()) mapOrphansByPrev.erase(itPrev);
    }
    // The entry goes last, because hash may refer to its key, as in the calls from
    // EraseOrphansFromPeer and LimitOrphans.
    mapOrphans.erase(it);
}

void EraseOrphansFromPeer(NodeId peer)
{
    int nErased = 0;
    auto it = mapOrphans.begin();
    while (it != mapOrphans.end()) {
        // Steps on before the erase, which invalidates only the iterator of the erased element.
        const auto itErase = it++;
        if (itErase->second.nFromPeer == peer) {
            EraseOrphan(itErase->first);
            ++nErased;
        }
    }
    if (nErased > 0) LogPrint("mempool", "Erased %d orphan tx from peer %d\n", nErased, peer);
}

unsigned int LimitOrphans(unsigned int nMaxOrphans)
{
    unsigned int nEvicted = 0;
    while (mapOrphans.size() > nMaxOrphans) {
        const uint256 randomHash = GetRandHash();
        // Takes the first orphan at or after the random hash, wrapping to the first of all when
        // there is none. With 103 stored and a limit of 100 this runs three times.
        auto it = mapOrphans.lower_bound(randomHash);
        if (it == mapOrphans.end()) it = mapOrphans.begin();
        EraseOrphan(it->first);
        ++nEvicted;
    }
    return nEvicted;
}

void ClearOrphans()
{
    mapOrphans.clear();
    mapOrphansByPrev.clear();
}
