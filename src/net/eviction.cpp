/*
 * Copies a node's figures into a candidate, then narrows a list of such copies by repeated sorting
 * and trimming until one victim can be picked. A candidate protected in one round is gone from the
 * list, so the next round spends its places on others. What survives is grouped by network group,
 * and the order left by the last round decides within a group. The selection works on its own copy
 * of the list and touches no node.
 */
#include "net/eviction.h"

#include <algorithm>
#include <map>

CEvictionCandidate MakeEvictionCandidate(CNode* pnode)
{
    CEvictionCandidate candidate;
    candidate.nodeId = pnode->nId;
    candidate.nConnectedAt = pnode->nConnectTime;
    candidate.nBestPingMicros = pnode->nMinPingMicros;
    candidate.nLastBlockAt = pnode->nLastBlockTime;
    candidate.nLastTxAt = pnode->nLastTxTime;
    candidate.fNetworkNode = pnode->fNetworkNode;
    {
        // Both filter fields are read under one lock, so the two flags belong to the same moment.
        LOCK(pnode->cs_filter);
        candidate.fRelaysTx = pnode->fRelayTransactions;
        candidate.fHasBloomFilter = pnode->pBloomFilter != nullptr;
    }
    candidate.vchGroup = pnode->peerAddr.GetGroup();
    candidate.vchKeyedGroup = pnode->vKeyedNetGroup;
    return candidate;
}

bool CompareEvictionByKeyedGroup(const CEvictionCandidate& a, const CEvictionCandidate& b)
{
    return a.vchKeyedGroup < b.vchKeyedGroup;
}

bool CompareEvictionByPing(const CEvictionCandidate& a, const CEvictionCandidate& b)
{
    // Descending, so a node without a pong yet, holding the maximum, sorts to the front and is
    // protected last.
    return a.nBestPingMicros > b.nBestPingMicros;
}

bool CompareEvictionByTxTime(const CEvictionCandidate& a, const CEvictionCandidate& b)
{
    // Nodes that never sent a transaction all tie at 0; among equals, those that relay, then those
    // without a filter, then the longest connected are kept.
    if (a.nLastTxAt != b.nLastTxAt) return a.nLastTxAt < b.nLastTxAt;
    if (a.fRelaysTx != b.fRelaysTx) return b.fRelaysTx;
    if (a.fHasBloomFilter != b.fHasBloomFilter) return a.fHasBloomFilter;
    return a.nConnectedAt > b.nConnectedAt;
}

bool CompareEvictionByBlockTime(const CEvictionCandidate& a, const CEvictionCandidate& b)
{
    if (a.nLastBlockAt != b.nLastBlockAt) return a.nLastBlockAt < b.nLastBlockAt;
    if (a.fNetworkNode != b.fNetworkNode) return b.fNetworkNode;
    return a.nConnectedAt > b.nConnectedAt;
}

bool CompareEvictionByConnectTime(const CEvictionCandidate& a, const CEvictionCandidate& b)
{
    return a.nConnectedAt > b.nConnectedAt;
}

namespace {
using Comparator = bool (*)(const CEvictionCandidate&, const CEvictionCandidate&);

// Sorts, then removes the last k (at most all): the protected ones.
void ProtectLast(CEvictionCandidateList& candidates, Comparator comparator, size_t k)
{
    std::stable_sort(candidates.begin(), candidates.end(), comparator);
    // The minimum keeps the erase from starting before the first element when fewer than k are
    // left.
    candidates.erase(candidates.end() - std::min(k, candidates.size()), candidates.end());
}
} // namespace

std::optional<NodeId> SelectNodeToEvict(CEvictionCandidateList candidates)
{
    struct Protection {
        Comparator comparator;
        size_t count; // 0: half of what is left
    };
    static const Protection protections[] = {
        {CompareEvictionByKeyedGroup, 4}, // peers we could not have picked ourselves
        {CompareEvictionByPing, 8},       // the fastest
        {CompareEvictionByTxTime, 4},     // recent transaction deliverers
        {CompareEvictionByBlockTime, 4},  // recent block deliverers
        {CompareEvictionByConnectTime, 0},
    };
    for (const Protection& protection : protections) {
        if (candidates.empty()) return std::nullopt;
        // With 30 candidates the fixed rounds take 20, half of the last 10 go, and 5 remain. With
        // 21 the half of 1 rounds down to 0, so one remains; with 20 or fewer nobody is evicted.
        const size_t count = protection.count > 0 ? protection.count : candidates.size() / 2;
        ProtectLast(candidates, protection.comparator, count);
    }
    if (candidates.empty()) return std::nullopt;

    // The remaining candidates run from the most recently connected on.
    std::map<std::vector<unsigned char>, std::vector<const CEvictionCandidate*>> groups;
    const std::vector<unsigned char>* chosenGroup = nullptr;
    size_t nChosenSize = 0;
    int64_t nChosenTime = 0;
    for (const CEvictionCandidate& candidate : candidates) {
        auto& members = groups[candidate.vchGroup];
        members.push_back(&candidate);
        const size_t nSize = members.size();
        // The last sort put the newest connection first, so the front member is the group's newest
        // and stays so.
        const int64_t nTime = members.front()->nConnectedAt;
        if (nSize > nChosenSize || (nSize == nChosenSize && nTime > nChosenTime)) {
            // Points into candidates, which must not change from here on.
            chosenGroup = &candidate.vchGroup;
            nChosenSize = nSize;
            nChosenTime = nTime;
        }
    }
    if (chosenGroup == nullptr) return std::nullopt;
    return groups[*chosenGroup].front()->nodeId;
}
