#include "governance/governance_manager.h"

CGovernanceManager governance;

bool CGovernanceManager::RateChecksOn() const
{
    LOCK(cs);
    return fRateChecksEnabled;
}

void CGovernanceManager::SetRateChecks(bool fOn)
{
    LOCK(cs);
    fRateChecksEnabled = fOn;
}

void CGovernanceManager::RememberInvalidVote(const CGovernanceVote& vote)
{
    LOCK(cs);
    cmapInvalidVotes.Insert(vote.GetHash(), vote);
}

bool CGovernanceManager::IsInvalidVote(const uint256& hashVote) const
{
    LOCK(cs);
    return cmapInvalidVotes.Contains(hashVote);
}
