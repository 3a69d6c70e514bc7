// SwiftLock following the chain (tip heights, the heights of locked transactions) and its
// periodic clean-up.
#include "masternode/swiftlock.h"

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "masternode/masternode_sync_view.h"
#include "mempool/txmempool.h"
#include "net/inventory.h"
#include "net/relay_map.h"
#include "primitives/block.h"
#include "util/log.h"
#include "util/time.h"
#include "validation/chain_activation.h"

#include <algorithm>
#include <utility>

// Keeps the height that RemoveExpired measures confirmation depth against, and empties voterRanks
// at each new tip so that no rank held from the previous tip is used again. A null index changes
// nothing.
void CSwiftLock::UpdatedBlockTip(const CBlockIndex* pindex)
{
    if (pindex == nullptr) return;
    LOCK(cs_swiftlock);
    nCachedHeight = pindex->nHeight;
    voterRanks.Clear();
}

// Records where a transaction now stands: in a block at that block's height, or, with a null
// pblock, in no block, which is height -1. Going back to -1 matters after a block is disconnected,
// because IsConfirmationExpired then stops counting depth and the lock cannot expire. A block
// missing from the index leaves all heights as they were.
void CSwiftLock::SyncTransaction(const CTransaction& tx, const CBlock* pblock)
{
    // A coinbase spends no earlier output, so it has nothing to lock; leaving here also saves
    // taking both locks.
    if (tx.IsCoinBase()) return;
    LOCK2(cs_main, cs_swiftlock);
    const uint256& txHash = tx.GetHash();
    int nHeightNew = -1;
    if (pblock != nullptr) {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, pblock->GetHash());
        if (pindex == nullptr) {
            LogPrint("swiftlock", "CTxLockRequest::SyncTransaction -- Failed to find block %s\n",
                     pblock->GetHash().ToString());
            return;
        }
        nHeightNew = pindex->nHeight;
    }
    LogPrint("swiftlock", "CSwiftLock::SyncTransaction -- txid=%s nHeightNew=%d\n", txHash.ToString(), nHeightNew);

    const auto itCandidate = mapLockCandidates.find(txHash);
    if (itCandidate != mapLockCandidates.end()) {
        LogPrint("swiftlock", "CSwiftLock::SyncTransaction -- txid=%s nHeightNew=%d lock candidate updated\n",
                 txHash.ToString(), nHeightNew);
        // The height is kept on the candidate and on the votes in mapLockVotes, because
        // RemoveExpired tests the two maps separately.
        itCandidate->second.SetConfirmedHeight(nHeightNew);
        for (const auto& item : itCandidate->second.mapOutpointVotes) {
            for (const CTxLockVote& vote : item.second.ListVotes()) {
                const uint256 hashVote = vote.GetHash();
                LogPrint("swiftlock", "CSwiftLock::SyncTransaction -- txid=%s nHeightNew=%d vote %s updated\n",
                         txHash.ToString(), nHeightNew, hashVote.ToString());
                const auto itVote = mapLockVotes.find(hashVote);
                // The candidate holds votes of its own, so one that clean-up has already dropped
                // from mapLockVotes can still be listed here; it is not put back.
                if (itVote != mapLockVotes.end()) itVote->second.SetConfirmedHeight(nHeightNew);
            }
        }
    }
    // Orphan votes are keyed by vote hash, so finding those of one transaction means walking the
    // whole map. The orphan entry itself keeps its old height, as it leaves by age and not by
    // depth.
    for (const auto& [hashVote, vote] : mapOrphanLockVotes) {
        if (vote.txHash != txHash) continue;
        LogPrint("swiftlock", "CSwiftLock::SyncTransaction -- txid=%s nHeightNew=%d vote %s updated\n",
                 txHash.ToString(), nHeightNew, hashVote.ToString());
        mapLockVotes[hashVote].SetConfirmedHeight(nHeightNew);
    }
}

// Removes a candidate with its requests, its locks and its place among the voted outputs. With
// fWholeOutputs the locks and vote records of its outputs go whichever transaction they belong to;
// without it, only what is filed under this transaction goes, so a competitor keeps its lock on
// the same output. The iterator is invalid afterwards. Votes in mapLockVotes are not touched: they
// leave by their own rules in RemoveExpired.
void CSwiftLock::ForgetCandidate(std::map<uint256, CTxLockCandidate>::iterator it, bool fWholeOutputs)
{
    const uint256 txHash = it->first;
    for (const auto& item : it->second.mapOutpointVotes) {
        const COutPoint& outpoint = item.first;
        if (fWholeOutputs) {
            // Set only when a lock was really removed; CheckAndRemove reads it to decide whether
            // held-back blocks need another look.
            if (mapOutpointLockTx.erase(outpoint) != 0) fLocksForgotten = true;
            mapVotesByOutpoint.erase(outpoint);
            continue;
        }
        const auto itLock = mapOutpointLockTx.find(outpoint);
        if (itLock != mapOutpointLockTx.end() && itLock->second == txHash) {
            mapOutpointLockTx.erase(itLock);
            fLocksForgotten = true;
        }
        const auto itVoted = mapVotesByOutpoint.find(outpoint);
        if (itVoted != mapVotesByOutpoint.end()) {
            itVoted->second.erase(txHash);
            // An output without voted transactions loses its entry, so the map does not fill with
            // empty sets.
            if (itVoted->second.empty()) mapVotesByOutpoint.erase(itVoted);
        }
    }
    // The counter is unsigned in effect here, so the subtraction is capped at its value: with 300
    // bytes counted and a request of 500, 300 are taken off and the result is 0.
    nCandidateRequestBytes -= std::min(nCandidateRequestBytes, RequestBytes(it->second.lockRequest));
    const uint256 hashRequest = it->second.GetHash();
    mapAcceptedRequests.erase(hashRequest);
    mapRejectedRequests.erase(hashRequest);
    // A candidate made from votes files its empty request under the transaction's id.
    mapAcceptedRequests.erase(txHash);
    mapRejectedRequests.erase(txHash);
    mapLockCandidates.erase(it);
}

void CSwiftLock::RemoveStaleCandidates()
{
    // The request check reads no signature and a candidate would otherwise last until its
    // transaction is mined: without this, requests over one old coin would pile up for good.
    const int64_t nNow = GetTimeSeconds();
    for (auto it = mapLockCandidates.begin(); it != mapLockCandidates.end();) {
        const CTxLockCandidate& candidate = it->second;
        // All four conditions must hold. A candidate created at second 1000 is kept at 1060 and
        // can go from 1061 on, but not if it is mined, holds all its locks or is still in the
        // pool. Confirmed candidates are left to the depth rule in RemoveExpired.
        const bool fStale = nNow - candidate.nCreateTime > SWIFTLOCK_FAILED_TIMEOUT_SECONDS &&
                            candidate.nHeightConfirmed == -1 && !HoldsAllLocks(it->first, candidate) &&
                            !mempool.HasTransaction(it->first);
        if (!fStale) {
            ++it;
            continue;
        }
        LogPrint("swiftlock", "CSwiftLock::CheckAndRemove -- Removing stale Transaction Lock Candidate: txid=%s\n",
                 it->first.ToString());
        // Nor is it served any longer from what was relayed.
        GetRelayMap().Erase(CInv(MSG_TXLOCK_REQUEST, it->first));
        // Passing false spares the locks and votes that a competing transaction has on the same
        // outputs.
        ForgetCandidate(it++, false);
    }
}

// Runs the clean-up, then has blocks reconsidered if any lock was dropped since the last pass.
// RemoveExpired has released its locks by the time the flag is read.
void CSwiftLock::CheckAndRemove()
{
    RemoveExpired();
    bool fForgotten = false;
    {
        LOCK(cs_swiftlock);
        // Reads and resets the flag in one step under the lock, so a lock forgotten later sets it
        // anew for the next pass. The lock is released before blocks are reconsidered, since
        // cs_main is taken before cs_swiftlock throughout.
        std::swap(fForgotten, fLocksForgotten);
    }
    // A block held back for a lock that is gone may now be followed.
    if (fForgotten) ReconsiderBlocksHeldBackForLock();
}

// Clears each map by its own rule: candidates and votes by depth, orphan votes after 15 seconds,
// votes without a completed lock after 60, voter times once past, and last the stale candidates.
// Nothing is removed until the masternode list is synced.
void CSwiftLock::RemoveExpired()
{
    if (!IsMasternodeListSynced()) return;
    // cs_main too: the pool's lock is taken below, and pool acceptance asks SwiftLock under it
    // (holding cs_main, which keeps the two from waiting on each other).
    LOCK2(cs_main, cs_swiftlock);

    for (auto it = mapLockCandidates.begin(); it != mapLockCandidates.end();) {
        if (!it->second.IsExpired(nCachedHeight)) {
            ++it;
            continue;
        }
        LogPrintf("CSwiftLock::CheckAndRemove -- Removing expired Transaction Lock Candidate: txid=%s\n",
                  it->second.GetHash().ToString());
        // The iterator is advanced before the call because ForgetCandidate erases the entry it is
        // given; erasing from a map leaves the other iterators valid. True clears the outputs
        // completely, as the transaction is now buried deeper than the keep-lock depth.
        ForgetCandidate(it++, true);
    }
    for (auto it = mapLockVotes.begin(); it != mapLockVotes.end();) {
        if (!it->second.IsExpired(nCachedHeight)) {
            ++it;
            continue;
        }
        LogPrint("swiftlock", "CSwiftLock::CheckAndRemove -- Removing expired vote: txid=%s  masternode=%s\n",
                 it->second.txHash.ToString(), it->second.outpointVoter.ToStringShort());
        it = mapLockVotes.erase(it);
    }
    for (auto it = mapOrphanLockVotes.begin(); it != mapOrphanLockVotes.end();) {
        if (!it->second.IsTimedOut()) {
            ++it;
            continue;
        }
        LogPrint("swiftlock", "CSwiftLock::CheckAndRemove -- Removing timed out orphan vote: txid=%s  masternode=%s\n",
                 it->second.txHash.ToString(), it->second.outpointVoter.ToStringShort());
        // An orphan vote is also filed in mapLockVotes under the same hash. Both go together, so
        // the hash becomes unknown and the vote can be taken again if a peer sends it later.
        mapLockVotes.erase(it->first);
        it = mapOrphanLockVotes.erase(it);
    }
    // Run after the expired candidates are gone, since IsFailed asks whether the transaction is
    // locked at this moment.
    for (auto it = mapLockVotes.begin(); it != mapLockVotes.end();) {
        if (!it->second.IsFailed()) {
            ++it;
            continue;
        }
        LogPrint("swiftlock",
                 "CSwiftLock::CheckAndRemove -- Removing vote for failed lock attempt: txid=%s  masternode=%s\n",
                 it->second.txHash.ToString(), it->second.outpointVoter.ToStringShort());
        it = mapLockVotes.erase(it);
    }
    const int64_t nNow = GetTimeSeconds();
    for (auto it = mapMasternodeOrphanVoteTimes.begin(); it != mapMasternodeOrphanVoteTimes.end();) {
        // The stored value is the second at which the voter's rate window ends, not the time of
        // its vote; an entry ending this very second is kept for one more pass.
        if (it->second >= nNow) {
            ++it;
            continue;
        }
        LogPrint("swiftlock", "CSwiftLock::CheckAndRemove -- Removing timed out orphan masternode vote: masternode=%s\n",
                 it->first.ToStringShort());
        it = mapMasternodeOrphanVoteTimes.erase(it);
    }
    RemoveStaleCandidates();
    LogPrintf("CSwiftLock::CheckAndRemove -- %s\n", ToString());
}
