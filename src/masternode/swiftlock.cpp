// SwiftLock's requests and candidates, the completion of a lock and the queries.
#include "masternode/swiftlock.h"

#include "chain/chainstate_globals.h"
#include "chain/get_transaction.h"
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "chain/validation_interface.h"
#include "chainparams/chainparams.h"
#include "masternode/masternode_man.h"
#include "mempool/txmempool.h"
#include "primitives/coins.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "validation/chainstate_queries.h"
#include "wallet/swiftlock_depth.h"
#include "wallet/wallet.h"

#include <algorithm>

CSwiftLock swiftLockManager;

bool IsChainWarningActive()
{
    // Plain flags that the warning check sets under cs_main; a stale read only delays the answer
    // by one check.
    return fLargeWorkForkFound || fLargeWorkInvalidChainFound;
}

void CSwiftLock::Clear()
{
    LOCK(cs_swiftlock);
    nCachedHeight = 0;
    nCompletedLocks = 0;
    fLocksForgotten = false;
    mapAcceptedRequests.clear();
    mapRejectedRequests.clear();
    mapLockVotes.clear();
    mapOrphanLockVotes.clear();
    mapLockCandidates.clear();
    mapVotesByOutpoint.clear();
    mapOutpointLockTx.clear();
    mapMasternodeOrphanVoteTimes.clear();
    // Has to go back to zero together with mapLockCandidates, since it counts the bytes of the
    // requests held there. A leftover would shrink the room that HasRoomFor finds.
    nCandidateRequestBytes = 0;
    voterRanks.Clear();
}

// Neither loop over the inputs refuses anything: conflicts with completed locks and with competing
// requests are only logged here. CreateTxLockCandidate decides whether the request is taken, and
// ResolveConflicts settles a clash once the votes are in.
bool CSwiftLock::ProcessTxLockRequest(const CTxLockRequest& request, CConnman&)
{
    LOCK2(cs_main, cs_swiftlock);
    const uint256& txHash = request.GetHash();
    for (const CTxIn& txin : request.vin) {
        uint256 hashLocked;
        if (LockingTxOf(txin.prevout, hashLocked) && hashLocked != txHash) {
            // Settled when this one is about to complete.
            LogPrintf("CSwiftLock::ProcessTxLockRequest -- WARNING: Found conflicting completed Transaction Lock, "
                      "txid=%s, completed lock txid=%s\n",
                      txHash.ToString(), hashLocked.ToString());
        }
    }
    for (const CTxIn& txin : request.vin) {
        const auto itVoted = mapVotesByOutpoint.find(txin.prevout);
        if (itVoted == mapVotesByOutpoint.end()) continue;
        // Competing requests race for votes.
        for (const uint256& hash : itVoted->second) {
            if (hash != txHash) {
                LogPrint("swiftlock", "CSwiftLock::ProcessTxLockRequest -- Double spend attempt! %s\n",
                         txin.prevout.ToStringShort());
            }
        }
    }
    // Every path that returns true leaves a candidate stored under txHash, which the at() further
    // down relies on.
    if (!CreateTxLockCandidate(request)) {
        LogPrintf("CSwiftLock::ProcessTxLockRequest -- CreateTxLockCandidate failed, txid=%s\n", txHash.ToString());
        return false;
    }
    LogPrintf("CSwiftLock::ProcessTxLockRequest -- accepted, txid=%s\n", txHash.ToString());
    // Votes may have come first.
    TryToFinalizeLockCandidate(mapLockCandidates.at(txHash));
    // True means that the request has its candidate, not that the lock completed; that may still
    // wait for votes.
    return true;
}

namespace {

// Any peer can send requests: this line must not fill the log.
PeerLogSite noRoomLog("CSwiftLock::CreateTxLockCandidate -- no room", "swiftlock");

// The tallies sit in a map keyed by output, so walking the inputs backwards changes nothing in the
// result. A tally that is already there keeps its votes.
void AddInputs(CTxLockCandidate& candidate, const CTxLockRequest& request)
{
    for (auto it = request.vin.rbegin(); it != request.vin.rend(); ++it) candidate.AddOutPointLock(it->prevout);
}

} // namespace

// Counting the empty request as 0 matches CreateEmptyTxLockCandidate, which adds a candidate
// without touching nCandidateRequestBytes.
size_t CSwiftLock::RequestBytes(const CTxLockRequest& request)
{
    return request.IsEmpty() ? 0 : request.GetTotalSize();
}

bool CSwiftLock::HasRoomFor(const CTxLockRequest& request) const
{
    // The std::min keeps the unsigned subtraction from wrapping should the count ever exceed the
    // limit; the free space is then 0. With 9,999,000 of the 10,000,000 bytes in use, nFree is
    // 1,000: a request of 1,000 bytes still fits, one of 1,001 does not.
    const size_t nFree =
        SWIFTLOCK_CANDIDATE_BYTES_LIMIT - std::min(nCandidateRequestBytes, SWIFTLOCK_CANDIDATE_BYTES_LIMIT);
    if (RequestBytes(request) <= nFree) return true;
    noRoomLog.Log("CSwiftLock::CreateTxLockCandidate -- no room for another %u bytes of requests, txid=%s\n",
                  RequestBytes(request), request.GetHash().ToString());
    return false;
}

// Handles three cases: an unknown transaction gets a new candidate, one whose request is already
// held is left alone, and a candidate made from votes has its request filled in. The bytes are
// added only where a request is newly stored, so a repeated request is counted once.
bool CSwiftLock::CreateTxLockCandidate(const CTxLockRequest& request)
{
    // IsValid takes cs_main, so it runs before cs_swiftlock is taken here; the other way round
    // would break the lock order.
    if (!request.IsValid()) return false;
    LOCK(cs_swiftlock);
    const uint256& txHash = request.GetHash();
    const auto it = mapLockCandidates.find(txHash);
    if (it == mapLockCandidates.end()) {
        // Checked before anything is inserted, so a refusal leaves neither a candidate nor a
        // changed byte count.
        if (!HasRoomFor(request)) return false;
        LogPrintf("CSwiftLock::CreateTxLockCandidate -- new, txid=%s\n", txHash.ToString());
        CTxLockCandidate candidate(request);
        AddInputs(candidate, request);
        mapLockCandidates.emplace(txHash, std::move(candidate));
        nCandidateRequestBytes += RequestBytes(request);
        return true;
    }
    CTxLockCandidate& candidate = it->second;
    if (!candidate.lockRequest.IsEmpty()) {
        LogPrint("swiftlock", "CSwiftLock::CreateTxLockCandidate -- seen, txid=%s\n", txHash.ToString());
        return true;
    }
    // A refusal here keeps the vote-made candidate as it was, still with its empty request.
    if (!HasRoomFor(request)) return false;
    // Made from votes: the request is kept even when it comes too late to be locked.
    candidate.lockRequest = request;
    // Counted before the timeout is looked at, because the request stays in the candidate on that
    // path too.
    nCandidateRequestBytes += RequestBytes(request);
    // The age runs from the creation of the empty candidate, not from the arrival of the request.
    // Returning before AddInputs adds no tallies, and without any tally IsAllOutPointsReady stays
    // false, so no lock can complete.
    if (candidate.IsTimedOut()) {
        LogPrintf("CSwiftLock::CreateTxLockCandidate -- timed out, txid=%s\n", txHash.ToString());
        return false;
    }
    LogPrintf("CSwiftLock::CreateTxLockCandidate -- update empty, txid=%s\n", txHash.ToString());
    AddInputs(candidate, request);
    return true;
}

// The map key is the only place that holds the transaction id for now: GetHash on such a candidate
// gives the hash of the empty request. Takes no lock itself, so the caller must hold cs_swiftlock.
void CSwiftLock::CreateEmptyTxLockCandidate(const uint256& txHash)
{
    if (mapLockCandidates.count(txHash) != 0) return;
    LogPrintf("CSwiftLock::CreateEmptyTxLockCandidate -- new, txid=%s\n", txHash.ToString());
    mapLockCandidates.emplace(txHash, CTxLockCandidate());
}

void CSwiftLock::StoreAcceptedRequest(const CTxLockRequest& request)
{
    LOCK(cs_swiftlock);
    mapAcceptedRequests.emplace(request.GetHash(), request);
}

// Storing a request here does not take it out of mapAcceptedRequests, so one id can be in both
// maps.
void CSwiftLock::StoreRejectedRequest(const CTxLockRequest& request)
{
    LOCK(cs_swiftlock);
    mapRejectedRequests.emplace(request.GetHash(), request);
}

void CSwiftLock::DropRefusedRequest(const uint256& txHash)
{
    LOCK(cs_swiftlock);
    const auto it = mapLockCandidates.find(txHash);
    if (it == mapLockCandidates.end()) return;
    const CTxLockCandidate& candidate = it->second;
    // HoldsAllLocks is asked rather than IsTransactionLocked, so that a chain warning or a
    // switched-off spork cannot make a locked candidate look droppable. Any height other than -1
    // counts as confirmed, including the 0 that ResolveConflicts sets.
    if (mapAcceptedRequests.count(txHash) != 0 || candidate.nHeightConfirmed != -1 ||
        HoldsAllLocks(txHash, candidate) || mempool.HasTransaction(txHash)) {
        return;
    }
    LogPrint("swiftlock", "CSwiftLock::DropRefusedRequest -- refused by the pool, txid=%s\n", txHash.ToString());
    // With false, only the records naming this transaction go; votes and locks of other
    // transactions on the same outputs stay.
    ForgetCandidate(it, false);
}

void CSwiftLock::TryToFinalizeLockCandidate(const CTxLockCandidate& candidate)
{
    if (!IsSporkActive(SPORK_2_SWIFTLOCK_ENABLED)) return;
    LOCK2(cs_main, cs_swiftlock);
    const uint256 txHash = candidate.GetHash();
    // Safe to reach after each new vote or request: an unready candidate, or one whose lock
    // already counts, ends here.
    if (!candidate.IsAllOutPointsReady() || IsTransactionLocked(txHash)) return;
    LogPrint("swiftlock", "CSwiftLock::TryToFinalizeLockCandidate -- Transaction Lock is ready to complete, txid=%s\n",
             txHash.ToString());
    // Settling a conflict may remove the candidate: nothing of it is read afterwards.
    if (!ResolveConflicts(candidate)) return;
    // The inputs must be locked first: UpdateLockedTransaction asks IsTransactionLocked, which
    // reads the records written by this call.
    LockTransactionInputs(candidate);
    UpdateLockedTransaction(candidate);
}

// Returns true when the lock may complete. Each input is checked against completed locks and then
// against the pool; after that the transaction must either be mined already or find all its inputs
// unspent.
bool CSwiftLock::ResolveConflicts(const CTxLockCandidate& candidate)
{
    LOCK2(cs_main, cs_swiftlock);
    if (!candidate.IsAllOutPointsReady()) return false;
    const uint256 txHash = candidate.GetHash();
    // The hash and the inputs are copied because RemoveExpired below can erase the candidate that
    // the reference points to.
    const std::vector<CTxIn> vin = candidate.lockRequest.vin;
    {
        // Taken last, after cs_main and cs_swiftlock, and held over the whole loop so that
        // mapNextTx cannot change between the inputs. It is released before the block and coin
        // lookups.
        LOCK(mempool.cs);
        for (const CTxIn& txin : vin) {
            uint256 hashConflicting;
            if (LockingTxOf(txin.prevout, hashConflicting) && hashConflicting != txHash) {
                const auto itThis = mapLockCandidates.find(txHash);
                const auto itOther = mapLockCandidates.find(hashConflicting);
                // Without both candidates there are no two requests to move to the rejected ones,
                // so nothing is changed: the existing lock stays and this one does not complete.
                if (itThis == mapLockCandidates.end() || itOther == mapLockCandidates.end()) {
                    LogPrintf("CSwiftLock::ResolveConflicts -- ERROR: Found conflicting completed Transaction Lock, "
                              "but one of txLockCandidate-s is missing, txid=%s, conflicting txid=%s\n",
                              txHash.ToString(), hashConflicting.ToString());
                    return false;
                }
                LogPrintf("CSwiftLock::ResolveConflicts -- WARNING: Found conflicting completed Transaction Lock, "
                          "dropping both, txid=%s, conflicting txid=%s\n",
                          txHash.ToString(), hashConflicting.ToString());
                // Both requests are copied out now, as the clean-up invalidates the iterators they
                // are read through.
                const CTxLockRequest requestThis = itThis->second.lockRequest;
                const CTxLockRequest requestOther = itOther->second.lockRequest;
                // Height 0: both count as expired at the clean-up.
                itThis->second.SetConfirmedHeight(0);
                itOther->second.SetConfirmedHeight(0);
                RemoveExpired();
                // Stored only after the clean-up, because forgetting a candidate also forgets its
                // request entries. KnowsHash then answers true for both ids.
                mapRejectedRequests.emplace(txHash, requestThis);
                mapRejectedRequests.emplace(hashConflicting, requestOther);
                return false;
            }
            // Finding this very transaction as the spender is no conflict. Another spender stops
            // the lock, but unlike a clash of two locks it leaves the candidate and its votes in
            // place.
            const auto itSpender = mempool.mapNextTx.find(txin.prevout);
            if (itSpender != mempool.mapNextTx.end() && itSpender->second.ptx->GetHash() != txHash) {
                LogPrintf("CSwiftLock::ResolveConflicts -- ERROR: Failed to complete Transaction Lock, conflicts with "
                          "mempool, txid=%s\n",
                          txHash.ToString());
                return false;
            }
        }
    }

    CTransaction txInBlock;
    uint256 hashBlock;
    // GetTransaction also finds transactions that are only in the pool, with a null block hash, so
    // the hash tells whether it was mined. A mined transaction has spent its own inputs, and the
    // coin check below would wrongly refuse it.
    if (GetTransaction(txHash, txInBlock, Params().GetConsensus(), hashBlock, true) && !hashBlock.IsNull()) {
        LogPrint("swiftlock", "CSwiftLock::ResolveConflicts -- Done, %s is included in block %s\n",
                 txHash.ToString(), hashBlock.ToString());
        return true;
    }
    // Not mined: a conflicting transaction may have been while the votes came in.
    for (const CTxIn& txin : vin) {
        Coin coin;
        if (!GetUTXOCoin(txin.prevout, coin)) {
            LogPrintf("CSwiftLock::ResolveConflicts -- ERROR: Failed to find UTXO %s, can't complete Transaction "
                      "Lock\n",
                      txin.prevout.ToStringShort());
            return false;
        }
    }
    LogPrint("swiftlock", "CSwiftLock::ResolveConflicts -- Done, txid=%s\n", txHash.ToString());
    return true;
}

void CSwiftLock::LockTransactionInputs(const CTxLockCandidate& candidate)
{
    if (!IsSporkActive(SPORK_2_SWIFTLOCK_ENABLED)) return;
    LOCK(cs_swiftlock);
    if (!candidate.IsAllOutPointsReady()) return;
    const uint256 txHash = candidate.GetHash();
    // Writes one record per tally: inputs A and B both come to point to txHash, which is what
    // HoldsAllLocks looks for. emplace would keep another holder's record, so ResolveConflicts has
    // to run first.
    for (const auto& item : candidate.mapOutpointVotes) mapOutpointLockTx.emplace(item.first, txHash);
    LogPrint("swiftlock", "CSwiftLock::LockTransactionInputs -- done, txid=%s\n", txHash.ToString());
}

void CSwiftLock::UpdateLockedTransaction(const CTxLockCandidate& candidate)
{
    LOCK(cs_swiftlock);
    const uint256 txHash = candidate.GetHash();
    // While a chain warning is up or SPORK_3 is off this returns early: the inputs are locked, but
    // nothing is counted or announced.
    if (!IsTransactionLocked(txHash)) return;
    // Only the count depends on the wallet; the signal goes out for every transaction that gets
    // this far.
    if (pwalletMain && pwalletMain->UpdatedTransaction(txHash)) ++nCompletedLocks;
    // Sent with cs_swiftlock still held, so a listener called directly has to respect the lock
    // order.
    GetMainSignals().NotifyTransactionLock(candidate.lockRequest);
    LogPrint("swiftlock", "CSwiftLock::UpdateLockedTransaction -- done, txid=%s\n", txHash.ToString());
}

// The hash may be a transaction id or a vote hash. Candidates are left out on purpose of the
// answer: a transaction known only through its votes does not make its request known.
bool CSwiftLock::KnowsHash(const uint256& hash) const
{
    LOCK(cs_swiftlock);
    return mapAcceptedRequests.count(hash) != 0 || mapRejectedRequests.count(hash) != 0 ||
           mapLockVotes.count(hash) != 0;
}

bool CSwiftLock::CopyLockRequest(const uint256& txHash, CTxLockRequest& requestRet) const
{
    LOCK(cs_swiftlock);
    const auto it = mapLockCandidates.find(txHash);
    if (it == mapLockCandidates.end()) return false;
    requestRet = it->second.lockRequest;
    return true;
}

// Also true for a candidate made from votes, whose request is still empty.
bool CSwiftLock::KnowsLockRequest(const uint256& txHash) const
{
    LOCK(cs_swiftlock);
    return mapLockCandidates.count(txHash) != 0;
}

bool CSwiftLock::CopyLockVote(const uint256& voteHash, CTxLockVote& voteRet) const
{
    LOCK(cs_swiftlock);
    const auto it = mapLockVotes.find(voteHash);
    if (it == mapLockVotes.end()) return false;
    voteRet = it->second;
    return true;
}

// Reads the bare record, whatever the sporks or a chain warning say. On false, txHashRet is left
// untouched.
bool CSwiftLock::LockingTxOf(const COutPoint& outpoint, uint256& txHashRet) const
{
    LOCK(cs_swiftlock);
    const auto it = mapOutpointLockTx.find(outpoint);
    if (it == mapOutpointLockTx.end()) return false;
    txHashRet = it->second;
    return true;
}

bool CSwiftLock::HoldsAllLocks(const uint256& txHash, const CTxLockCandidate& candidate) const
{
    // Without this check the loop would have nothing to fail on, and a candidate without tallies
    // would pass as locked.
    if (candidate.mapOutpointVotes.empty()) return false;
    for (const auto& item : candidate.mapOutpointVotes) {
        const auto itLock = mapOutpointLockTx.find(item.first);
        // One input without a record, or held by another transaction, is enough to fail: A locked
        // to txHash and B to another id gives false.
        if (itLock == mapOutpointLockTx.end() || itLock->second != txHash) return false;
    }
    return true;
}

bool CSwiftLock::IsTransactionLocked(const uint256& txHash) const
{
    // This only masks the answer. The records in mapOutpointLockTx stay, so the same lock counts
    // again once the warning is gone and the spork is on.
    if (IsChainWarningActive() || !IsSporkActive(SPORK_3_SWIFTLOCK_BLOCK_FILTERING)) return false;
    LOCK(cs_swiftlock);
    const auto it = mapLockCandidates.find(txHash);
    return it != mapLockCandidates.end() && HoldsAllLocks(txHash, it->second);
}

int CSwiftLock::GetLockConfirmations(const uint256& txHash) const
{
    return IsTransactionLocked(txHash) ? GetSwiftLockDepth() : 0;
}

int CSwiftLock::CountLockSignatures(const uint256& txHash) const
{
    if (IsChainWarningActive()) return -2;
    if (!IsSporkActive(SPORK_2_SWIFTLOCK_ENABLED)) return -3;
    LOCK(cs_swiftlock);
    const auto it = mapLockCandidates.find(txHash);
    // The sum runs over all inputs: tallies of 6 and 7 votes give 13. A candidate without votes
    // gives 0, which differs from the -1 for an unknown transaction.
    return it == mapLockCandidates.end() ? -1 : it->second.CountVotes();
}

bool CSwiftLock::IsLockCandidateTimedOut(const uint256& txHash) const
{
    LOCK(cs_swiftlock);
    const auto it = mapLockCandidates.find(txHash);
    // An unknown transaction gives false, and a candidate with all inputs ready does not time out
    // however old it is.
    return it != mapLockCandidates.end() && !it->second.IsAllOutPointsReady() && it->second.IsTimedOut();
}

int CSwiftLock::CountCompletedLocks() const
{
    LOCK(cs_swiftlock);
    return nCompletedLocks;
}

bool CSwiftLock::RankVoter(const COutPoint& outpointVoter, int nBlockHeight, int& nRankRet)
{
    LOCK2(cs_main, cs_swiftlock);
    return voterRanks.GetRank(masternodeRegistry, outpointVoter, nBlockHeight, SWIFTLOCK_MIN_PROTOCOL, nRankRet);
}

std::string CSwiftLock::ToString() const
{
    LOCK(cs_swiftlock);
    return FormatToString("Lock Candidates: %llu, Votes %llu", mapLockCandidates.size(), mapLockVotes.size());
}
