/*
 * Tallies masternode votes for a transaction, separately for each input. A candidate passes a vote
 * to the tally of the output it names, and that tally keeps the first vote of each voter.
 * Readiness is read back the other way, from the tallies up to the candidate. Tallies have to be
 * added before votes, since a vote without one is turned away.
 */
#include "masternode/swiftlock_candidate.h"

#include "util/time.h"

bool COutPointLockVotes::AddVote(const CTxLockVote& vote)
{
    return mapVotesByMasternode.emplace(vote.outpointVoter, vote).second;
}

bool COutPointLockVotes::HasMasternodeVoted(const COutPoint& outpointMasternode) const
{
    return mapVotesByMasternode.count(outpointMasternode) != 0;
}

int COutPointLockVotes::CountVotes() const
{
    // The votes stay stored after an attack, so HasMasternodeVoted still finds them; only the
    // count and the readiness drop.
    return fUnderAttack ? 0 : static_cast<int>(mapVotesByMasternode.size());
}

bool COutPointLockVotes::IsReady() const
{
    return !fUnderAttack && mapVotesByMasternode.size() >= static_cast<size_t>(SWIFTLOCK_VOTES_NEEDED);
}

std::vector<CTxLockVote> COutPointLockVotes::ListVotes() const
{
    std::vector<CTxLockVote> votes;
    votes.reserve(mapVotesByMasternode.size());
    for (const auto& item : mapVotesByMasternode) votes.push_back(item.second);
    return votes;
}

CTxLockCandidate::CTxLockCandidate() : nCreateTime(GetTimeSeconds()) {}

CTxLockCandidate::CTxLockCandidate(const CTxLockRequest& request)
    : nCreateTime(GetTimeSeconds()), lockRequest(request)
{
}

void CTxLockCandidate::AddOutPointLock(const COutPoint& outpoint)
{
    mapOutpointVotes.emplace(outpoint, COutPointLockVotes(outpoint));
}

void CTxLockCandidate::SetOutpointAttacked(const COutPoint& outpoint)
{
    const auto it = mapOutpointVotes.find(outpoint);
    if (it != mapOutpointVotes.end()) it->second.SetAttacked();
}

bool CTxLockCandidate::AddVote(const CTxLockVote& vote)
{
    const auto it = mapOutpointVotes.find(vote.outpoint);
    return it != mapOutpointVotes.end() && it->second.AddVote(vote);
}

bool CTxLockCandidate::IsAllOutPointsReady() const
{
    // The loop alone would call a candidate without tallies ready.
    if (mapOutpointVotes.empty()) return false;
    for (const auto& item : mapOutpointVotes) {
        if (!item.second.IsReady()) return false;
    }
    return true;
}

bool CTxLockCandidate::HasMasternodeVoted(const COutPoint& outpoint, const COutPoint& outpointMasternode) const
{
    const auto it = mapOutpointVotes.find(outpoint);
    return it != mapOutpointVotes.end() && it->second.HasMasternodeVoted(outpointMasternode);
}

int CTxLockCandidate::CountVotes() const
{
    int nCount = 0;
    for (const auto& item : mapOutpointVotes) nCount += item.second.CountVotes();
    return nCount;
}

bool CTxLockCandidate::IsExpired(int nHeight) const { return IsConfirmationExpired(nHeightConfirmed, nHeight); }

bool CTxLockCandidate::IsTimedOut() const
{
    // An age exactly equal to the limit is not yet timed out. Filling in the request later does
    // not restart nCreateTime.
    return GetTimeSeconds() - nCreateTime > SWIFTLOCK_LOCK_TIMEOUT_SECONDS;
}
