// The periodic upkeep of the list: entry checks, removal of spent collaterals, the recovery of
// entries that need a new start, and the expiry of the request bookkeeping and the seen maps.
#include "masternode/masternode_man.h"

#include "chain/chainstate_globals.h"
#include "masternode/masternode_sync_view.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"

namespace {

// Erases the elements for which expired holds, in key order.
template <typename Map, typename Predicate>
void EraseIf(Map& map, Predicate expired)
{
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns and steps
    // forward itself only when the element stays.
    for (auto it = map.begin(); it != map.end();) {
        if (expired(*it)) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

// Refreshes the state of each entry. CheckAndRemove calls it with cs already held, so that lock
// has to be recursive.
void CMasternodeMan::Check()
{
    LOCK(cs);
    LogPrint("masternode", "CMasternodeMan::Check -- nLastWatchdogVoteTime=%d, IsWatchdogActive()=%d\n",
             nLastWatchdogVoteTime, IsWatchdogActive() ? 1 : 0);
    for (auto& [outpoint, mn] : mapEntries) mn.Check();
}

// Runs one upkeep pass in a fixed order. Check comes first because the removal and recovery steps
// act on the states it sets; expiry comes last so that it sees the list after removals and
// reprocessed announcements.
void CMasternodeMan::CheckAndRemove(CConnman& connman)
{
    if (!IsMasternodeListSynced()) return;
    LogPrintf("CMasternodeMan::CheckAndRemove\n");
    {
        LOCK2(cs_main, cs);
        Check();
        RemoveSpentAndStartRecoveries();
        FinishRecoveries(connman);
    }
    bool fRemoved = false;
    {
        // cs_main has been released by now; the bookkeeping runs under cs alone.
        LOCK(cs);
        ExpireBookkeeping();
        // Copied while cs is held, so that the governance notification can run with neither lock
        // held by this method.
        fRemoved = fEntriesRemoved;
    }
    if (fRemoved) NotifyGovernanceOfListChanges();
}

// Expects the caller to hold cs. One walk over the list does both jobs: it drops entries whose
// collateral is gone and queues requests for those that need a new start.
void CMasternodeMan::RemoveSpentAndStartRecoveries()
{
    // Limits how many recoveries one pass may start; it goes down only when at least one request
    // was actually queued.
    int nAllowance = RECOVERY_MAX_ENTRIES;
    std::vector<std::pair<int, CMasternode>> vecRanks;
    for (auto it = mapEntries.begin(); it != mapEntries.end();) {
        const CMasternode& mn = it->second;
        // The hash of the announcement rebuilt from the entry is the key into the seen
        // announcements and the recovery maps.
        const uint256 hash = CMasternodeBroadcast(mn).GetHash();
        if (mn.nState == MASTERNODE_COLLATERAL_UNCONFIRMED_OR_SPENT) {
            LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- Removing Masternode: %s  addr=%s  %i now\n",
                     mn.GetStateName(), mn.addr.ToString(), mapEntries.size() - 1);
            // Forgetting the announcement along with the entry lets the same one be taken in again
            // should it come back.
            mapSeenAnnouncements.erase(hash);
            mEntryRequestsOut.erase(it->first);
            mn.MarkGovernanceObjectsDirty();
            // mn refers to the element being erased, so whatever reads mn or it->first has to come
            // before this line; hash is a copy.
            it = mapEntries.erase(it);
            RecountEntries();
            fEntriesRemoved = true;
            continue;
        }
        if (nAllowance > 0 && IsSynced() && mn.nState == MASTERNODE_NEW_START_REQUIRED && !IsUnderRecovery(hash)) {
            // The ranking is made at most once per pass in the normal case, and only if some entry
            // needs it. The random height varies which peers are asked from pass to pass. If no
            // ranking can be made, vecRanks stays empty and nothing is queued.
            if (vecRanks.empty()) {
                GetMasternodeRanks(vecRanks, GetRandInt(nCachedBlockHeight), 0);
            }
            std::set<CNetAddress> setAsked;
            bool fQueued = false;
            const auto itRequests = mEntryRequestsOut.find(it->first);
            for (const auto& [nRank, ranked] : vecRanks) {
                if (setAsked.size() >= static_cast<size_t>(RECOVERY_QUORUM_ASKED)) break;
                // Peers already asked for this entry are passed over, and the next rank takes
                // their place.
                if (itRequests != mEntryRequestsOut.end() && itRequests->second.count(ranked.addr)) continue;
                setAsked.insert(ranked.addr);
                listMnbFetchQueue.emplace_back(ranked.addr, hash);
                fQueued = true;
            }
            if (fQueued) {
                LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- Recovery initiated, masternode=%s\n",
                         it->first.ToStringShort());
                nAllowance--;
            }
            // Stores the reply deadline and the peers asked. It is written even if nobody could be
            // asked, and no allowance is used then. FinishRecoveries waits for the deadline, and
            // ExpireBookkeeping drops the record RECOVERY_RETRY_TIME after it.
            mMnbRecoveryAsked[hash] = {GetTimeSeconds() + RECOVERY_WAIT_TIME, setAsked};
        }
        ++it;
    }
}

// Settles the recoveries whose waiting time is over. Must run under the locks CheckAndRemove
// takes, as it changes the recovery map and may update the list.
void CMasternodeMan::FinishRecoveries(CConnman& connman)
{
    LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- mMnbRecoveryGoodReplies size=%d\n",
             mMnbRecoveryGoodReplies.size());
    const int64_t nNow = GetTimeSeconds();
    for (auto it = mMnbRecoveryGoodReplies.begin(); it != mMnbRecoveryGoodReplies.end();) {
        const auto itAsked = mMnbRecoveryAsked.find(it->first);
        // Replies stay put up to and including the second of the deadline. Those without a
        // matching request record have nothing to wait for and are settled at once.
        if (itAsked != mMnbRecoveryAsked.end() && itAsked->second.first >= nNow) {
            ++it;
            continue;
        }
        // The replies leave the map before reprocessing, which may look at it again.
        std::vector<CMasternodeBroadcast> vecReplies;
        vecReplies.swap(it->second);
        it = mMnbRecoveryGoodReplies.erase(it);
        if (vecReplies.empty()) continue;
        const std::string strOutpoint = vecReplies.front().vin.prevout.ToStringShort();
        // With fewer replies than RECOVERY_QUORUM_NEEDED, they are discarded and the entry stays
        // as it is.
        if (vecReplies.size() >= static_cast<size_t>(RECOVERY_QUORUM_NEEDED)) {
            LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- reprocessing mnb, masternode=%s\n", strOutpoint);
            CMasternodeBroadcast mnb = vecReplies.front();
            mnb.fFromRecovery = true;
            // Filled by the call but not used afterwards: the announcement comes from stored
            // replies, with nullptr for the node, so there is no peer to charge.
            int nDos = 0;
            CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, connman);
        }
        LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- removing mnb recovery reply, masternode=%s, size=%d\n",
                 strOutpoint, vecReplies.size());
    }
}

// Expects the caller to hold cs. Most maps here hold an expiry time or a block height per element,
// and one sweep with EraseIf clears each of them.
void CMasternodeMan::ExpireBookkeeping()
{
    std::set<uint256> setOwnAnnouncements;
    for (const auto& [outpoint, mn] : mapEntries) setOwnAnnouncements.insert(CMasternodeBroadcast(mn).GetHash());
    const int64_t nNow = GetTimeSeconds();
    // Ping times are signed by other nodes and so are compared with network-adjusted time; the
    // request deadlines were set from the local clock and use nNow.
    const int64_t nAdjustedNow = GetNetworkAdjustedTime();
    const int nHeight = nCachedBlockHeight;
    // Runs before the announcement sweep below, which keeps what is still in this map. A recovery
    // that expires here therefore stops protecting its announcement in the same pass.
    EraseIf(mMnbRecoveryAsked, [&](const auto& item) { return item.second.first < nNow - RECOVERY_RETRY_TIME; });
    EraseIf(mListRequestsIn, [&](const auto& item) { return item.second < nNow; });
    EraseIf(mListRequestsOut, [&](const auto& item) { return item.second < nNow; });
    for (auto& [outpoint, mapAsked] : mEntryRequestsOut) {
        EraseIf(mapAsked, [&](const auto& item) { return item.second < nNow; });
    }
    // Has to follow the inner sweep, which is what leaves a per-entry map empty.
    EraseIf(mEntryRequestsOut, [](const auto& item) { return item.second.empty(); });
    EraseIf(mVerifyRequestsOut,
            [&](const auto& item) { return item.second.nBlockHeight < nHeight - POSE_MAX_BLOCK_AGE; });
    // Announcements refused or replaced stay seen so that they are not fetched again; those no
    // entry owns and no recovery needs go once they are old, so that no peer grows the map.
    EraseIf(mapSeenAnnouncements, [&](const auto& item) {
        // All three conditions must hold: an old announcement stays while an entry owns it or a
        // recovery record names it.
        return item.second.first < nNow - SEEN_ANNOUNCEMENT_MAX_AGE && !setOwnAnnouncements.count(item.first) &&
               !mMnbRecoveryAsked.count(item.first);
    });
    // Pings signed far ahead would never age out; they go like the old ones.
    EraseIf(mapSeenPings, [&](const auto& item) {
        const int64_t nSigTime = item.second.sigTime;
        // Both ends of the window are inclusive; returning false keeps the ping.
        if (nSigTime >= nAdjustedNow - MASTERNODE_NEW_START_TIME && nSigTime <= nAdjustedNow + MASTERNODE_MAX_FUTURE_TIME)
            return false;
        LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- Removing expired Masternode ping: hash=%s\n",
                 item.first.ToString());
        return true;
    });
    // Verifications are stored before their checks: those far ahead of the tip go too.
    EraseIf(mapSeenVerifications, [&](const auto& item) {
        const int nItemHeight = item.second.nBlockHeight;
        // The window around the cached tip is symmetric and inclusive, so a verification exactly
        // POSE_MAX_BLOCK_AGE blocks away on either side is kept.
        if (nItemHeight >= nHeight - POSE_MAX_BLOCK_AGE && nItemHeight <= nHeight + POSE_MAX_BLOCK_AGE) return false;
        LogPrint("masternode", "CMasternodeMan::CheckAndRemove -- Removing expired Masternode verification: hash=%s\n",
                 item.first.ToString());
        return true;
    });
    LogPrintf("CMasternodeMan::CheckAndRemove -- %s\n", ToString());
}
