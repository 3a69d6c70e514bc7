// The node's one store of governance objects and votes: here its lock, the rate-checks switch
// the objects' vote processing reads, and the invalid-vote cache it fills. One instance:
// governance.
//
// cs ("governance.cs") is recursive. Lock order: cs_main, then cs, then the masternode list's
// lock; a governance object's cs innermost.
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_MANAGER_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_MANAGER_H

#include "governance/governance_vote.h"
#include "governance/limited_cache.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>

inline constexpr uint32_t MAX_CACHE_SIZE = 1000000;

class CGovernanceManager
{
public:
    mutable CCriticalSection cs;

    CGovernanceManager() = default;
    CGovernanceManager(const CGovernanceManager&) = delete;
    CGovernanceManager& operator=(const CGovernanceManager&) = delete;

    // Whether objects apply their vote-rate rule. Takes cs.
    bool RateChecksOn() const;
    // Switched off during bulk re-checks. Takes cs.
    void SetRateChecks(bool fOn);
    // A vote found invalid: refused at once from now on. The caller holds cs.
    void RememberInvalidVote(const CGovernanceVote& vote);
    // Takes cs.
    bool IsInvalidVote(const uint256& hashVote) const;

    CLimitedCacheMap<uint256, CGovernanceVote> cmapInvalidVotes{MAX_CACHE_SIZE};

private:
    bool fRateChecksEnabled = true;
};

extern CGovernanceManager governance;

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_MANAGER_H
