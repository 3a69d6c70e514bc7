// The tallies of SwiftLock: the votes gathered for one input (COutPointLockVotes), and a
// transaction being locked with one tally per input (CTxLockCandidate). Plain values: the lock
// manager guards them with its own lock.
#ifndef ZORVANE_MASTERNODE_SWIFTLOCK_CANDIDATE_H
#define ZORVANE_MASTERNODE_SWIFTLOCK_CANDIDATE_H

#include "masternode/swiftlock_request.h"
#include "masternode/swiftlock_vote.h"
#include "primitives/transaction.h"

#include <cstdint>
#include <map>
#include <vector>

class COutPointLockVotes
{
public:
    COutPointLockVotes() = default;
    explicit COutPointLockVotes(const COutPoint& outpointIn) : outpoint(outpointIn) {}

    // False when the voter has voted on this input already.
    bool AddVote(const CTxLockVote& vote);
    bool HasMasternodeVoted(const COutPoint& outpointMasternode) const;
    // 0 once attacked.
    int CountVotes() const;
    // Not attacked and at least SWIFTLOCK_VOTES_NEEDED votes.
    bool IsReady() const;
    // In voter order.
    std::vector<CTxLockVote> ListVotes() const;
    // A masternode voted this input into two transactions; never cleared.
    void SetAttacked() { fUnderAttack = true; }

    COutPoint outpoint;
    // One vote per voter, by the voter's collateral.
    std::map<COutPoint, CTxLockVote> mapVotesByMasternode;
    bool fUnderAttack = false;
};

class CTxLockCandidate
{
public:
    // The empty request (a candidate made from votes), created now.
    CTxLockCandidate();
    explicit CTxLockCandidate(const CTxLockRequest& request);

    // The request's hash (for a candidate made from votes, that of the empty request).
    uint256 GetHash() const { return lockRequest.GetHash(); }
    // An existing tally stays as it is.
    void AddOutPointLock(const COutPoint& outpoint);
    // Nothing for an input without a tally.
    void SetOutpointAttacked(const COutPoint& outpoint);
    // False for an input without a tally, else that tally's answer.
    bool AddVote(const CTxLockVote& vote);
    // At least one tally, and every one ready.
    bool IsAllOutPointsReady() const;
    bool HasMasternodeVoted(const COutPoint& outpoint, const COutPoint& outpointMasternode) const;
    // The votes of all tallies (attacked ones count 0).
    int CountVotes() const;
    bool IsExpired(int nHeight) const;
    // Older than SWIFTLOCK_LOCK_TIMEOUT_SECONDS.
    bool IsTimedOut() const;
    // The votes keep their own heights.
    void SetConfirmedHeight(int nHeight) { nHeightConfirmed = nHeight; }

    int nHeightConfirmed = -1;
    int64_t nCreateTime;
    CTxLockRequest lockRequest;
    std::map<COutPoint, COutPointLockVotes> mapOutpointVotes;
};

#endif // ZORVANE_MASTERNODE_SWIFTLOCK_CANDIDATE_H
