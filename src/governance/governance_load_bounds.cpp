// What a read of "governance.dat" keeps: only entries that peers' messages could have left, so a
// damaged or forged file holds no more than the network could make the store hold, and no value
// the store's arithmetic was never meant to meet.
#include "governance/governance_manager.h"

#include "util/adjusted_time.h"

#include <iterator>

void CGovernanceManager::DropLoadedEntriesIntakeRefuses()
{
    const int64_t nNow = GetNetworkAdjustedTime();

    // A remembered hash refuses every later copy, the genuine one too: only a hash whose own
    // content refuses the vote may stay.
    CLimitedCacheMap<uint256, CGovernanceVote> invalidKept(cmapInvalidVotes.GetMaxSize());
    const auto& invalidItems = cmapInvalidVotes.Items();
    for (auto it = invalidItems.rbegin(); it != invalidItems.rend(); ++it) {
        const CGovernanceVote& vote = it->second;
        if (it->first == vote.GetHash() && vote.IsWellFormed() && vote.HasInvalidContent()) invalidKept.Insert(it->first, vote);
    }
    cmapInvalidVotes = invalidKept;

    const int64_t nMaxOrphanExpiry = nNow + GOVERNANCE_ORPHAN_EXPIRATION_TIME;
    const auto& orphanItems = cmmapOrphanVotes.Items();
    for (auto it = orphanItems.begin(); it != orphanItems.end();) {
        const auto itNext = std::next(it);
        if (it->second.second > nMaxOrphanExpiry) cmmapOrphanVotes.Erase(it->first, it->second);
        it = itNext;
    }

    const int64_t nMaxDeletionTime = nNow + GOVERNANCE_MAX_FUTURE;
    for (auto it = mapObjects.begin(); it != mapObjects.end();) {
        CGovernanceObject& govobj = it->second;
        const int64_t nDeletionTime = govobj.GetDeletionTime();
        if (!govobj.HasWellFormedSignature() || nDeletionTime < 0 || nDeletionTime > nMaxDeletionTime) {
            it = mapObjects.erase(it);
            continue;
        }
        govobj.DropVotesIntakeRefuses(nNow + GOVERNANCE_VOTE_MAX_TIME_AHEAD);
        ++it;
    }
}
