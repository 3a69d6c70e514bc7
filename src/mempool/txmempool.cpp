/*
 * Builds the pool around its fee estimator and answers the short queries on it: sizes, lookups,
 * hash lists, memory use, fee estimates and links. Apart from the two link getters, the queries
 * take the recursive lock cs themselves, so a caller that needs several answers to agree must hold
 * cs across them. The link getters lock nothing and return references into mapLinks, so their
 * caller keeps cs held while using the result.
 */
#include "mempool/txmempool.h"

#include <algorithm>
#include <cassert>

CTxMemPool::CTxMemPool(const CFeeRate& minReasonableRelayFeeIn)
    : CTxMemPool(minReasonableRelayFeeIn, MakeFeeEstimator(minReasonableRelayFeeIn))
{
}

CTxMemPool::CTxMemPool(const CFeeRate& minReasonableRelayFeeIn, std::unique_ptr<CFeeEstimatorInterface> estimator)
    : feeEstimator(std::move(estimator)), minReasonableRelayFee(minReasonableRelayFeeIn)
{
    assert(feeEstimator != nullptr);
    // Runs without cs, since no other thread can reach an object still under construction.
    ClearUnlocked();
}

CTxMemPool::~CTxMemPool() = default;

unsigned long CTxMemPool::Size() const
{
    LOCK(cs);
    return mapTx.size();
}

uint64_t CTxMemPool::GetTotalTxSize() const
{
    LOCK(cs);
    return totalTxSize;
}

bool CTxMemPool::HasTransaction(const uint256& hash) const
{
    LOCK(cs);
    return mapTx.count(hash) != 0;
}

bool CTxMemPool::LookupTransaction(const uint256& hash, CTransaction& tx) const
{
    LOCK(cs);
    const auto it = mapTx.find(hash);
    if (it == mapTx.end()) return false;
    // A copy made under cs, so the caller can keep using it after the entry has left the pool.
    tx = it->GetTx();
    return true;
}

void CTxMemPool::QueryHashes(std::vector<uint256>& vtxid) const
{
    vtxid.clear();
    LOCK(cs);
    vtxid.reserve(mapTx.size());
    for (const CTxMemPoolEntry& entry : mapTx) vtxid.push_back(entry.GetTx().GetHash());
}

void CTxMemPool::QueryHashesSince(MempoolWalkMark& mark, std::vector<uint256>& vtxid) const
{
    LOCK(cs);
    // After a clock set back, new entries can carry times before the mark's, where the backward
    // walk would stop short of them; hence the whole walk on an epoch change.
    if (!mark.fSet || mark.nClockEpoch != nEntryClockEpoch) {
        QueryHashes(vtxid);
    } else {
        vtxid.clear();
        // Newest first, back to the mark's second: of that second only what was placed since.
        const auto& byTime = mapTx.get<entry_time>();
        // With a mark of time 100 and placement 7, an entry of time 100 and placement 9 is
        // reported, one of time 100 and placement 7 is skipped, and one of time 99 ends the walk
        // whatever its placement.
        for (auto it = byTime.rbegin(); it != byTime.rend() && it->GetTime() >= mark.nEntryTime; ++it) {
            if (it->GetPlacement() > mark.nPlacement) vtxid.push_back(it->GetTx().GetHash());
        }
        std::reverse(vtxid.begin(), vtxid.end());
    }
    // Set under the same lock as the walk, so no entry can slip in between and be missed by the
    // next one.
    mark = MempoolWalkMark{true, nLatestEntryTime, nPlacementCounter, nEntryClockEpoch};
}

size_t CTxMemPool::MemoryUsage() const
{
    LOCK(cs);
    // Prioritisation records count even for hashes not in the pool: with no entries and two such
    // records the sum still includes 192 bytes.
    return ENTRY_USAGE * mapTx.size() + NEXT_TX_USAGE * mapNextTx.size() + DELTA_USAGE * mapDeltas.size() +
           LINKS_USAGE * mapLinks.size() + cachedInnerUsage;
}

unsigned int CTxMemPool::GetTransactionsUpdated() const
{
    LOCK(cs);
    return nTransactionsUpdated;
}

void CTxMemPool::BumpTransactionsUpdated(unsigned int n)
{
    LOCK(cs);
    nTransactionsUpdated += n;
}

void CTxMemPool::SetCheckFrequency(uint32_t nFrequency)
{
    LOCK(cs);
    nCheckFrequency = nFrequency;
}

uint32_t CTxMemPool::GetCheckFrequency() const
{
    LOCK(cs);
    return nCheckFrequency;
}

CFeeRate CTxMemPool::EstimateFee(int nBlocks) const
{
    LOCK(cs);
    return feeEstimator->EstimateFee(nBlocks);
}

double CTxMemPool::EstimatePriority(int nBlocks) const
{
    LOCK(cs);
    return feeEstimator->EstimatePriority(nBlocks);
}

CFeeRate CTxMemPool::EstimateSmartFee(int nBlocks, int* answerFoundAtBlocks) const
{
    LOCK(cs);
    // The estimator may ask the pool for its minimum fee, which takes cs again; this works because
    // cs is recursive.
    return feeEstimator->EstimateSmartFee(nBlocks, answerFoundAtBlocks, *this);
}

double CTxMemPool::EstimateSmartPriority(int nBlocks, int* answerFoundAtBlocks) const
{
    LOCK(cs);
    return feeEstimator->EstimateSmartPriority(nBlocks, answerFoundAtBlocks, *this);
}

const CTxMemPool::setEntries& CTxMemPool::GetMemPoolParents(txiter entry) const
{
    // Must precede the lookup, because the comparator of mapLinks dereferences the iterator to
    // read its hash.
    assert(entry != mapTx.end());
    const auto it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second.parents;
}

const CTxMemPool::setEntries& CTxMemPool::GetMemPoolChildren(txiter entry) const
{
    assert(entry != mapTx.end());
    const auto it = mapLinks.find(entry);
    assert(it != mapLinks.end());
    return it->second.children;
}

uint64_t CTxMemPool::GetCachedInnerUsage() const
{
    LOCK(cs);
    return cachedInnerUsage;
}

size_t CTxMemPool::GetLinksCount() const
{
    LOCK(cs);
    return mapLinks.size();
}
