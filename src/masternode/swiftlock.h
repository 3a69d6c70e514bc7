// The SwiftLock manager: every lock request, vote and candidate the node knows. It takes the
// "txlvote" messages, turns accepted requests into candidates, makes the local masternode vote,
// keeps votes that come before their request apart as orphans, completes a lock once every input
// is ready, settles conflicts between locks and with the pool, follows the heights of locked
// transactions and forgets old data. Nothing is written to disk. One instance: swiftLockManager.
//
// Locks: cs_swiftlock (recursive) guards every member; the maps are public for the seams and
// tests, read and written only under it. Order: cs_main, then cs_swiftlock, then the masternode
// list's cs, the wallet's cs_wallet and mempool.cs, the last two only with cs_main held: the
// wallet and pool acceptance ask their lock questions under their own locks, with cs_main. The
// entry points say which they take; every other step requires cs_main and cs_swiftlock.
#ifndef ZORVANE_MASTERNODE_SWIFTLOCK_H
#define ZORVANE_MASTERNODE_SWIFTLOCK_H

#include "masternode/swiftlock_candidate.h"
#include "masternode/swiftlock_request.h"
#include "masternode/swiftlock_vote.h"
#include "masternode/voter_rank_cache.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

class CBlock;
class CBlockIndex;
class CConnman;
class CNode;

// A voter's orphan votes are rate-checked for this long (seconds) after its last one.
inline constexpr int64_t SWIFTLOCK_ORPHAN_VOTE_RATE_SECONDS = 600;
// The candidates hold requests of at most this many bytes in all (a hundred of the largest
// transactions the pool takes); a request that would go beyond gets no candidate.
inline constexpr size_t SWIFTLOCK_CANDIDATE_BYTES_LIMIT = 10 * 1000 * 1000;

class CSwiftLock
{
public:
    mutable CCriticalSection cs_swiftlock;

    // Height of the last tip announced outside the initial download; 0 until then.
    int nCachedHeight = 0;
    // Completed locks of transactions the wallet holds.
    int nCompletedLocks = 0;
    std::map<uint256, CTxLockRequest> mapAcceptedRequests;
    std::map<uint256, CTxLockRequest> mapRejectedRequests;
    // Every vote known (own, received, orphan), by vote hash; a received vote only once it passed
    // CTxLockVote::IsValid.
    std::map<uint256, CTxLockVote> mapLockVotes;
    // Received votes whose request was not known, by vote hash (also in mapLockVotes).
    std::map<uint256, CTxLockVote> mapOrphanLockVotes;
    // By transaction id, also for a candidate whose request is still empty.
    std::map<uint256, CTxLockCandidate> mapLockCandidates;
    // The transactions that received valid votes on an output.
    std::map<COutPoint, std::set<uint256>> mapVotesByOutpoint;
    // The transaction holding the completed lock on an output.
    std::map<COutPoint, uint256> mapOutpointLockTx;
    // Per voter, when its last orphan vote stops counting for the rate check.
    std::map<COutPoint, int64_t> mapMasternodeOrphanVoteTimes;

    CSwiftLock() = default;
    CSwiftLock(const CSwiftLock&) = delete;
    CSwiftLock& operator=(const CSwiftLock&) = delete;

    // Back to the state at start. Takes cs_swiftlock.
    void Clear();

    // ---- Messages and requests.

    // Acts on "txlvote" (nothing in lite mode, while SPORK_2 is off, or for other commands):
    // a peer below SWIFTLOCK_MIN_PROTOCOL is ignored; a new vote is judged once the list is synced
    // and kept only when valid (a refused one leaves nothing, so a later copy is judged in full).
    // A cut payload throws the stream's error before anything changed. Takes cs_main, then
    // cs_swiftlock.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    // Makes (or fills) the request's candidate and tries to complete it; false (logged) when the
    // request is not valid or its empty candidate timed out. Takes cs_main, then cs_swiftlock.
    bool ProcessTxLockRequest(const CTxLockRequest& request, CConnman& connman);
    // The pool accepted, or refused, the request's transaction; an existing entry is kept. Takes
    // cs_swiftlock.
    void StoreAcceptedRequest(const CTxLockRequest& request);
    void StoreRejectedRequest(const CTxLockRequest& request);
    // The pool refused the request's transaction for a reason that is no conflict: its candidate
    // is forgotten, unless the request was accepted, is confirmed or locked, or its transaction is
    // in the pool after all. Takes cs_swiftlock, then mempool.cs (the caller holds cs_main).
    void DropRefusedRequest(const uint256& txHash);
    // The local masternode votes on the candidate and then tries to complete it. Takes cs_main,
    // then cs_swiftlock.
    void VoteForTxid(const uint256& txHash, CConnman& connman);

    // ---- The chain and the clean-up.

    // Outside the initial download only.
    void UpdatedBlockTip(const CBlockIndex* pindex);
    // The transaction entered the pool (pblock null), a block, or left one: follows the heights
    // of its candidate and votes. Takes cs_main, then cs_swiftlock.
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock);
    // Once the list is synced: removes expired candidates and votes, timed-out orphans, failed
    // votes, stale voter rate entries and stale candidates (60 s old, neither locked, pooled nor
    // mined). Takes cs_main, cs_swiftlock, then mempool.cs. When completed locks went (here or in
    // a conflict settled since the last call), the blocks held back for a lock conflict are looked
    // at again and the best chain activated, after those locks are released: so must be called
    // without cs_main and cs_swiftlock.
    void CheckAndRemove();

    // ---- Queries; each takes cs_swiftlock.

    bool KnowsHash(const uint256& hash) const;
    // The candidate's request (the empty one while it has only votes).
    bool CopyLockRequest(const uint256& txHash, CTxLockRequest& requestRet) const;
    bool KnowsLockRequest(const uint256& txHash) const;
    bool CopyLockVote(const uint256& voteHash, CTxLockVote& voteRet) const;
    bool LockingTxOf(const COutPoint& outpoint, uint256& txHashRet) const;
    // False while a chain warning is up or SPORK_3 is off; else every input of the candidate is
    // locked to it.
    bool IsTransactionLocked(const uint256& txHash) const;
    // The wallet's SwiftLock depth while locked, else 0.
    int GetLockConfirmations(const uint256& txHash) const;
    // -2 under a chain warning, -3 while SPORK_2 is off, -1 without a candidate, else its votes.
    int CountLockSignatures(const uint256& txHash) const;
    // A candidate that is not ready and older than SWIFTLOCK_LOCK_TIMEOUT_SECONDS.
    bool IsLockCandidateTimedOut(const uint256& txHash) const;
    int CountCompletedLocks() const;
    std::string ToString() const;
    // The rank of the voter among the masternodes of SWIFTLOCK_MIN_PROTOCOL for the active block at
    // nBlockHeight, ranked once per block (and list) for every vote of that height; false and -1
    // as CMasternodeMan::GetMasternodeRank. Takes cs_main, then cs_swiftlock.
    bool RankVoter(const COutPoint& outpointVoter, int nBlockHeight, int& nRankRet);

private:
    bool ProcessTxLockVote(CNode* pfrom, const CTxLockVote& vote, CConnman& connman);
    bool ProcessOrphanTxLockVote(const CTxLockVote& vote, CConnman& connman);
    // The accepted request of the id, else the rejected one; null when neither is stored.
    const CTxLockRequest* FindStoredRequest(const uint256& txHash) const;
    // Records the vote's transaction for its output; a voter that voted the output into another
    // transaction gets the output attacked in both and is banned.
    void DetectConflictingVotes(const CTxLockVote& vote, CTxLockCandidate& candidate);
    // False (logged) for an invalid request, one beyond SWIFTLOCK_CANDIDATE_BYTES_LIMIT and one
    // that fills an empty candidate too late.
    bool CreateTxLockCandidate(const CTxLockRequest& request);
    void CreateEmptyTxLockCandidate(const uint256& txHash);
    void Vote(CTxLockCandidate& candidate, CConnman& connman);
    bool AlreadyVotedOn(const COutPoint& outpoint, const COutPoint& outpointMasternode) const;
    void TryToFinalizeLockCandidate(const CTxLockCandidate& candidate);
    bool ResolveConflicts(const CTxLockCandidate& candidate);
    void LockTransactionInputs(const CTxLockCandidate& candidate);
    void UpdateLockedTransaction(const CTxLockCandidate& candidate);
    bool HasEnoughOrphanVotes(const uint256& txHash, const COutPoint& outpoint) const;
    bool HasEnoughOrphanVotesForAllInputs(const CTxLockRequest& request) const;
    int64_t AverageOrphanVoteTime() const;
    // Every input locked to the candidate, whatever the sporks say.
    bool HoldsAllLocks(const uint256& txHash, const CTxLockCandidate& candidate) const;
    // Forgets the candidate and its request entries, and its outputs' lock and vote records:
    // whole (fWholeOutputs) or only those naming it.
    void ForgetCandidate(std::map<uint256, CTxLockCandidate>::iterator it, bool fWholeOutputs);
    void RemoveStaleCandidates();
    // What a request adds to nCandidateRequestBytes (the empty one nothing).
    static size_t RequestBytes(const CTxLockRequest& request);
    // Whether the request fits within SWIFTLOCK_CANDIDATE_BYTES_LIMIT; logs when it does not.
    bool HasRoomFor(const CTxLockRequest& request) const;
    // CheckAndRemove's clean-up itself, which callers holding the locks run.
    void RemoveExpired();

    // A completed lock was forgotten since CheckAndRemove last looked.
    bool fLocksForgotten = false;
    // The bytes of the requests the candidates hold (a candidate made from votes holds none).
    size_t nCandidateRequestBytes = 0;
    // Forgotten at each new tip.
    CVoterRankCache voterRanks;
};

extern CSwiftLock swiftLockManager;

// A chain warning is up: no lock counts while it is.
bool IsChainWarningActive();

#endif // ZORVANE_MASTERNODE_SWIFTLOCK_H
