// The time-driven side of the store: held-back objects and votes tried again, watchdogs and
// deleted objects expired, erased hashes forgotten.
#include "governance/governance_manager.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "governance/governance_triggers.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "p2p/node_state.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/saturating.h"
#include "util/time.h"

#include <cassert>
#include <limits>

namespace {

// How long an erased object's hash keeps refusing the object.
int64_t ErasedHashRetention(const CGovernanceObject& govobj)
{
    const int32_t nType = govobj.GetObjectType();
    // The maximum never compares below the current time in UpdateCachesAndClean, so the hashes of
    // these other types are remembered for as long as the map lives.
    if (nType != GOVERNANCE_OBJECT_TRIGGER && nType != GOVERNANCE_OBJECT_WATCHDOG) {
        return std::numeric_limits<int64_t>::max();
    }
    // With a cycle of 150,000 seconds, an object created at 1,000,000 is remembered until
    // 1,300,000 plus the orphan time. By then MasternodeRateCheck, when it is active, refuses the
    // object for its age anyway. The saturating sum keeps an extreme creation time from wrapping
    // into the past.
    return SaturatingAdd(govobj.GetCreationTime(), 2 * GovernanceCycleSeconds() + GOVERNANCE_ORPHAN_EXPIRATION_TIME);
}

} // namespace

void CGovernanceManager::UpdatedBlockTip(const CBlockIndex* pindex, CConnman* connman)
{
    if (!pindex) return;
    {
        // The inner scope gives cs back before CheckPostponedObjects takes cs_main and then cs;
        // calling it with cs alone held would reverse the lock order.
        LOCK(cs);
        nCachedBlockHeight = pindex->nHeight;
        LogPrint("gobject", "CGovernanceManager::UpdatedBlockTip -- nCachedBlockHeight: %d\n", nCachedBlockHeight);
    }
    if (connman) CheckPostponedObjects(*connman);
}

// Works in two passes: first postponed objects whose collateral may have matured, then objects
// that were accepted with a timestamp ahead of the clock and are due for a second relay.
void CGovernanceManager::CheckPostponedObjects(CConnman& connman)
{
    if (!IsSynced()) return;
    LOCK2(cs_main, cs);

    for (auto it = mapPostponedObjects.begin(); it != mapPostponedObjects.end();) {
        CGovernanceObject& govobj = it->second;
        // PostponeObject does not check the type, so its callers must never hand it a trigger or a
        // watchdog.
        assert(govobj.GetObjectType() != GOVERNANCE_OBJECT_WATCHDOG && govobj.GetObjectType() != GOVERNANCE_OBJECT_TRIGGER);
        std::string strError;
        bool fMissingConfirmations = false;
        // Three outcomes: valid collateral lets the object go on to the local check, missing
        // confirmations keep it waiting, and any other failure drops it through the erase at the
        // end of the loop.
        if (govobj.IsCollateralValid(strError, fMissingConfirmations)) {
            if (govobj.CheckLocally(strError, false)) {
                // AddGovernanceObject stores its own copy, so the postponed entry can be erased
                // right afterwards.
                AddGovernanceObject(govobj, connman);
            } else {
                LogPrintf("CGovernanceManager::CheckPostponedObjects -- %s invalid\n", it->first.ToString());
            }
        } else if (fMissingConfirmations) {
            ++it;
            continue;
        }
        it = mapPostponedObjects.erase(it);
    }

    const int64_t nNow = GetNetworkAdjustedTime();
    const int64_t nSuperblockCycleSeconds = GovernanceCycleSeconds();
    for (auto it = setAdditionalRelayObjects.begin(); it != setAdditionalRelayObjects.end();) {
        const auto itObject = mapObjects.find(*it);
        if (itObject == mapObjects.end()) {
            LogPrintf("CGovernanceManager::CheckPostponedObjects -- additional relay of unknown object: %s\n", it->ToString());
            it = setAdditionalRelayObjects.erase(it);
            continue;
        }
        const int64_t nTimestamp = itObject->second.GetCreationTime();
        // The same time window that MasternodeRateCheck applies: outside it the second relay is
        // given up without sending.
        if (nTimestamp > nNow + GOVERNANCE_MAX_FUTURE || nTimestamp < nNow - 2 * nSuperblockCycleSeconds) {
            it = setAdditionalRelayObjects.erase(it);
        } else if (nTimestamp <= nNow + GOVERNANCE_RELAY_AHEAD) {
            // Reached once the timestamp is at most GOVERNANCE_RELAY_AHEAD in the future. An
            // object stamped 100 seconds beyond that limit stays in the set for those 100 seconds
            // and is relayed by the first call after them, once only.
            LogPrintf("CGovernanceManager::CheckPostponedObjects -- additional relay: hash = %s\n", it->ToString());
            itObject->second.Relay(connman);
            it = setAdditionalRelayObjects.erase(it);
        } else {
            ++it;
        }
    }
}

void CGovernanceManager::RunMaintenance(CConnman& connman)
{
    if (fLiteMode) return;
    // Requests are expired even before the node is synced, since they are made during the sync
    // too; the steps below wait for it.
    ExpireRequests();
    if (!IsSynced()) return;
    ExpireOrphanVotes();
    RequestOrphanObjects(connman);
    UpdateCachesAndClean();
}

void CGovernanceManager::ExpireRequests()
{
    LOCK(cs);
    // Requests run on the system clock, while orphan votes and objects are measured in
    // network-adjusted time; the two must not be mixed.
    const int64_t nNow = GetSystemTimeSeconds();
    setRequestedObjects.Expire(nNow);
    setRequestedVotes.Expire(nNow);
}

void CGovernanceManager::ExpireOrphanVotes()
{
    LOCK(cs);
    const int64_t nNow = GetNetworkAdjustedTime();
    const auto& items = cmmapOrphanVotes.Items();
    for (auto it = items.begin(); it != items.end();) {
        // The successor is fetched first because Erase removes the element that it points to.
        const auto itNext = std::next(it);
        if (it->second.second < nNow) cmmapOrphanVotes.Erase(it->first, it->second);
        it = itNext;
    }
}

// Expects cs to be held. A lone watchdog is kept however old it is, but the count is looked at
// only on entry: of two overdue watchdogs, both go.
void CGovernanceManager::ExpireWatchdogs(int64_t nNow)
{
    if (mapWatchdogObjects.size() <= 1) return;
    for (auto it = mapWatchdogObjects.begin(); it != mapWatchdogObjects.end();) {
        const std::string strHash = it->first.ToString();
        LogPrint("gobject", "CGovernanceManager::UpdateCachesAndClean -- Checking watchdog: %s, expiration time = %d\n",
                 strHash, it->second);
        if (it->second >= nNow) {
            ++it;
            continue;
        }
        LogPrint("gobject", "CGovernanceManager::UpdateCachesAndClean -- Attempting to expire watchdog: %s, expiration time = %d\n",
                 strHash, it->second);
        const auto itObject = mapObjects.find(it->first);
        if (itObject != mapObjects.end()) {
            LogPrint("gobject", "CGovernanceManager::UpdateCachesAndClean -- Expiring watchdog: %s, expiration time = %d\n",
                     strHash, it->second);
            // This only marks the object. It stays in mapObjects until UpdateCachesAndClean finds
            // the deletion delay over.
            itObject->second.ExpireAt(nNow);
        }
        // With the current hash null, UpdateCurrentWatchdog accepts the next watchdog without
        // comparing it to anything.
        if (it->first == nHashWatchdogCurrent) nHashWatchdogCurrent = uint256();
        it = mapWatchdogObjects.erase(it);
    }
}

// Expects cs to be held and a valid iterator, which is dead on return. Everything that refers to
// the object is cleared before the object itself goes.
void CGovernanceManager::EraseObject(object_m_t::iterator it)
{
    const uint256 nHash = it->first;
    CGovernanceObject* pObj = &it->second;
    LogPrintf("CGovernanceManager::UpdateCachesAndClean -- erase obj %s\n", nHash.ToString());
    masternodeRegistry.ForgetGovernanceObject(nHash);

    // Votes its masternodes lost still point at it, so the whole cache is walked.
    const auto& items = cmapVoteToObject.Items();
    // The cache holds raw pointers into mapObjects, so an entry left behind would dangle after the
    // final erase.
    for (auto itItem = items.begin(); itItem != items.end();) {
        const auto itNext = std::next(itItem);
        if (itItem->second == pObj) cmapVoteToObject.Erase(itItem->first);
        itItem = itNext;
    }
    if (pObj->GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) mapWatchdogObjects.erase(nHash);
    // Must come before the erase, because the retention is worked out from the object's type and
    // creation time.
    mapErasedGovernanceObjects.emplace(nHash, ErasedHashRetention(*pObj));
    mapObjects.erase(it);
}

void CGovernanceManager::UpdateCachesAndClean()
{
    LogPrint("gobject", "CGovernanceManager::UpdateCachesAndClean\n");
    // Fetched into a local list before cs_main and cs are taken.
    const std::vector<uint256> vecDirtyHashes = masternodeRegistry.TakeGovernanceRechecks();

    LOCK2(cs_main, cs);
    const int64_t nNow = GetNetworkAdjustedTime();
    LogPrint("gobject", "CGovernanceManager::UpdateCachesAndClean -- Number watchdogs in map: %d, current time = %d\n",
             mapWatchdogObjects.size(), nNow);
    // Runs before the sweep below, so that watchdogs expired here are already judged in the same
    // pass.
    ExpireWatchdogs(nNow);

    for (const uint256& nHash : vecDirtyHashes) {
        const auto it = mapObjects.find(nHash);
        if (it == mapObjects.end()) continue;
        // Drops the votes of masternodes that are gone; the dirty mark then makes the sweep
        // recompute validity and flags from the votes that remain.
        it->second.ClearMasternodeVotes();
        it->second.MarkDirtyCache();
    }

    // Lasts until the function returns, so objects already in the store are not measured against
    // the rate limits when they are checked again.
    CRateChecksOff rateChecksOff(*this);
    governanceTriggers.CleanAndRemove();

    for (auto it = mapObjects.begin(); it != mapObjects.end();) {
        CGovernanceObject& govobj = it->second;
        if (govobj.IsSetDirtyCache()) {
            govobj.RefreshLocalValidity();
            govobj.RecomputeCachedFlags();
        }
        if (govobj.IsSetCachedDelete() && it->first == nHashWatchdogCurrent) nHashWatchdogCurrent = uint256();
        // Saturating, as the deletion time may be far from the current time. A deletion time of
        // 1,000 at time 1,500 gives 500, which is then held against GOVERNANCE_DELETION_DELAY.
        const int64_t nTimeSinceDeletion = SaturatingSub(GetNetworkAdjustedTime(), govobj.GetDeletionTime());
        LogPrint("gobject", "CGovernanceManager::UpdateCachesAndClean -- Checking object for deletion: %s, deletion time = %d, time since deletion = %d, delete flag = %d, expired flag = %d\n",
                 it->first.ToString(), govobj.GetDeletionTime(), nTimeSinceDeletion, govobj.IsSetCachedDelete(),
                 govobj.IsSetExpired());
        if ((govobj.IsSetCachedDelete() || govobj.IsSetExpired()) && nTimeSinceDeletion >= GOVERNANCE_DELETION_DELAY) {
            // The iterator is advanced before the call, because EraseObject invalidates the one it
            // receives.
            EraseObject(it++);
        } else {
            ++it;
        }
    }

    for (auto it = mapErasedGovernanceObjects.begin(); it != mapErasedGovernanceObjects.end();) {
        it = it->second < nNow ? mapErasedGovernanceObjects.erase(it) : std::next(it);
    }
    LogPrintf("CGovernanceManager::UpdateCachesAndClean -- %s\n", ToString());
}

void CGovernanceManager::RecheckOrphanObjects(CConnman& connman)
{
    LOCK2(cs_main, cs);
    const int64_t nNow = GetNetworkAdjustedTime();
    // Objects that waited together may be added in one burst, which the rate limit would otherwise
    // count against their masternode.
    CRateChecksOff rateChecksOff(*this);
    for (auto it = mapMasternodeOrphanObjects.begin(); it != mapMasternodeOrphanObjects.end();) {
        GovernanceOrphanObject& orphan = it->second;
        bool fRemove = true;
        if (orphan.nExpiryTime < nNow) {
            // The masternode did not turn up in time, so the peer that sent the object is
            // penalised and the entry falls through to removal.
            Misbehaving(orphan.nPeerId, GOVERNANCE_VOTE_PENALTY);
        } else {
            std::string strError;
            bool fMissingMasternode = false;
            bool fMissingConfirmations = false;
            if (orphan.object.CheckLocally(strError, fMissingMasternode, fMissingConfirmations, true)) {
                AddGovernanceObject(orphan.object, connman);
            } else if (fMissingMasternode) {
                // The only outcome that keeps an orphan waiting is that its masternode is still
                // unknown; success and every other failure remove it.
                fRemove = false;
            }
        }
        if (!fRemove) {
            ++it;
            continue;
        }
        const COutPoint outpoint = orphan.object.GetMasternodeVin().prevout;
        const auto itCount = mapMasternodeOrphanCounter.find(outpoint);
        // The counter tracks waiting orphans for each outpoint. A count of 2 becomes 1 and stays;
        // a count of 1 becomes 0 and its entry is erased, so the map does not fill with zeros.
        if (itCount != mapMasternodeOrphanCounter.end() && --itCount->second <= 0) mapMasternodeOrphanCounter.erase(itCount);
        it = mapMasternodeOrphanObjects.erase(it);
    }
}

void CGovernanceManager::RecheckOrphanVotes(CConnman& connman)
{
    LOCK2(cs_main, cs);
    CRateChecksOff rateChecksOff(*this);
    for (auto& [nHash, govobj] : mapObjects) {
        // The count before and after shows whether CheckOrphanVotes took anything. If 5 votes
        // become 7, all 7 are indexed again below; if it is still 5, the index is left alone.
        const int nVotesBefore = govobj.GetVoteFile().GetVoteCount();
        govobj.CheckOrphanVotes(connman);
        // Votes taken here are relayed, so they must be served and counted like any other.
        if (govobj.GetVoteFile().GetVoteCount() == nVotesBefore) continue;
        for (const CGovernanceVote& vote : govobj.GetVoteFile().ListVotes()) cmapVoteToObject.Insert(vote.GetHash(), &govobj);
    }
}
