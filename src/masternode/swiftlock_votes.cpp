// The votes of SwiftLock: "txlvote" from peers, orphan votes and their rate check, and the
// local masternode's own votes.
#include "masternode/swiftlock.h"

#include "chain/chainstate_globals.h"
#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "masternode/active_masternode.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "util/log.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "validation/chainstate_queries.h"

// Takes in a peer's vote. It is ignored in lite mode, with the spork off, from peers below the
// minimum protocol and until the masternode list is synced, as its voter could not be judged
// without the list.
void CSwiftLock::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (strCommand != NetCommand::TXLVOTE || fLiteMode || !IsSporkActive(SPORK_2_SWIFTLOCK_ENABLED)) return;
    if (pfrom->nPeerVersion < SWIFTLOCK_MIN_PROTOCOL) return;

    CTxLockVote vote;
    vRecv >> vote;
    const uint256 hash = vote.GetHash();
    // The peer has answered, so the pending request is cleared even if the vote is then dropped as
    // unsynced or already known.
    pfrom->setAskFor.erase(hash);
    if (!IsMasternodeListSynced()) return;

    // cs_main comes first, in the same order as everywhere else here; the validity check needs it
    // while cs_swiftlock is held.
    LOCK2(cs_main, cs_swiftlock);
    // A vote seen before is neither judged nor relayed again, which also stops votes from circling
    // between peers.
    if (mapLockVotes.count(hash) != 0) return;
    ProcessTxLockVote(pfrom, vote, connman);
}

// Judges, files and relays a vote, then counts it for its candidate or keeps it as an orphan. True
// does not mean that the transaction is locked, only that the vote was taken. Called with cs_main
// and cs_swiftlock held.
bool CSwiftLock::ProcessTxLockVote(CNode* pfrom, const CTxLockVote& vote, CConnman& connman)
{
    const uint256& txHash = vote.txHash;
    if (!vote.IsValid(pfrom, connman)) {
        // Not kept: the hash leaves the signature out, so a kept copy would stand for the genuine
        // vote too. The hash stays unknown and any later copy is fetched and judged afresh.
        LogPrint("swiftlock", "CSwiftLock::ProcessTxLockVote -- Vote is invalid, txid=%s\n", txHash.ToString());
        return false;
    }
    // Known from here on, whatever the candidate makes of it.
    mapLockVotes.emplace(vote.GetHash(), vote);
    // Relayed before the candidate is looked at, so a vote that comes too late here or has no
    // request yet still reaches peers that can use it.
    vote.Relay(connman);

    const auto itCandidate = mapLockCandidates.find(txHash);
    // An empty request means the candidate was made by earlier votes; its inputs are not known
    // yet, so the vote waits as an orphan.
    if (itCandidate == mapLockCandidates.end() || itCandidate->second.lockRequest.IsEmpty()) {
        return ProcessOrphanTxLockVote(vote, connman);
    }
    CTxLockCandidate& candidate = itCandidate->second;
    if (candidate.IsTimedOut()) {
        LogPrint("swiftlock", "CSwiftLock::ProcessTxLockVote -- too late, Transaction Lock timed out, txid=%s\n",
                 txHash.ToString());
        return false;
    }
    LogPrint("swiftlock", "CSwiftLock::ProcessTxLockVote -- Transaction Lock Vote, txid=%s\n", txHash.ToString());

    // Must precede AddVote and the completion attempt, so that an output with conflicting votes is
    // marked as attacked before this vote can complete the lock.
    DetectConflictingVotes(vote, candidate);
    if (!candidate.AddVote(vote)) return false;
    LogPrint("swiftlock",
             "CSwiftLock::ProcessTxLockVote -- Transaction Lock signatures count: %d/%d, vote hash=%s\n",
             candidate.CountVotes(), candidate.lockRequest.MaxSignatureCount(), vote.GetHash().ToString());
    TryToFinalizeLockCandidate(candidate);
    return true;
}

// Keeps a vote whose request has not arrived. The empty candidate marks the transaction as known
// to SwiftLock, and once every input of a stored request has enough orphan votes, the request is
// processed again.
bool CSwiftLock::ProcessOrphanTxLockVote(const CTxLockVote& vote, CConnman& connman)
{
    const uint256& txHash = vote.txHash;
    const std::string strVoter = vote.outpointVoter.ToStringShort();
    const uint256 hash = vote.GetHash();
    if (mapOrphanLockVotes.count(hash) == 0) {
        CreateEmptyTxLockCandidate(txHash);
        mapOrphanLockVotes.emplace(hash, vote);
        LogPrint("swiftlock", "CSwiftLock::ProcessTxLockVote -- Orphan vote: txid=%s  masternode=%s new\n",
                 txHash.ToString(), strVoter);
        const CTxLockRequest* pRequest = FindStoredRequest(txHash);
        // The request may have been stored as accepted or rejected while its candidate is still
        // empty; without a stored request the inputs are unknown and nothing can be counted.
        if (pRequest != nullptr && HasEnoughOrphanVotesForAllInputs(*pRequest)) {
            LogPrint("swiftlock",
                     "CSwiftLock::ProcessTxLockVote -- Found enough orphan votes, reprocessing Transaction Lock "
                     "Request: txid=%s\n",
                     txHash.ToString());
            // A copy: reprocessing changes the maps.
            const CTxLockRequest request = *pRequest;
            ProcessTxLockRequest(request, connman);
            return true;
        }
    } else {
        LogPrint("swiftlock", "CSwiftLock::ProcessTxLockVote -- Orphan vote: txid=%s  masternode=%s seen\n",
                 txHash.ToString(), strVoter);
    }

    // A voter that sends orphan votes faster than the voters on average is cut off.
    const int64_t nNow = GetTimeSeconds();
    const int64_t nExpiry = nNow + SWIFTLOCK_ORPHAN_VOTE_RATE_SECONDS;
    const auto itTime = mapMasternodeOrphanVoteTimes.find(vote.outpointVoter);
    // Refused only if the voter's window is still open and ends later than the average. At second
    // 1000, with windows ending at 1040 and 1100, the average is 1070: the second voter is
    // refused, the first passes. A lone voter equals the average and passes.
    if (itTime != mapMasternodeOrphanVoteTimes.end() && itTime->second > nNow &&
        itTime->second > AverageOrphanVoteTime()) {
        LogPrint("swiftlock",
                 "CSwiftLock::ProcessTxLockVote -- masternode is spamming orphan Transaction Lock Votes: txid=%s  "
                 "masternode=%s\n",
                 txHash.ToString(), strVoter);
        // The voter's stored time is not extended on refusal, so the voter passes again once that
        // time is reached.
        return false;
    }
    mapMasternodeOrphanVoteTimes[vote.outpointVoter] = nExpiry;
    return true;
}

// Looks for the same masternode voting on the same output for another transaction. If M voted for
// A on an output and its vote for B arrives, the output is marked as attacked in both candidates
// and M is banned. A voter may back one transaction per output, else two competing transactions
// could both collect enough votes.
void CSwiftLock::DetectConflictingVotes(const CTxLockVote& vote, CTxLockCandidate& candidate)
{
    std::set<uint256>& setTxHashes = mapVotesByOutpoint[vote.outpoint];
    for (const uint256& hashOther : setTxHashes) {
        if (hashOther == vote.txHash) continue;
        const auto itOther = mapLockCandidates.find(hashOther);
        if (itOther == mapLockCandidates.end() ||
            !itOther->second.HasMasternodeVoted(vote.outpoint, vote.outpointVoter)) {
            continue;
        }
        // Both votes were relayed: other nodes see them too and ban the voter as well.
        LogPrintf("CSwiftLock::ProcessTxLockVote -- masternode sent conflicting votes! %s\n",
                  vote.outpointVoter.ToStringShort());
        candidate.SetOutpointAttacked(vote.outpoint);
        itOther->second.SetOutpointAttacked(vote.outpoint);
        masternodeRegistry.ForcePoSeBan(vote.outpointVoter);
    }
    // Filed after the loop, and for honest votes too: later votes on this output find their rivals
    // through this set.
    setTxHashes.insert(vote.txHash);
}

// The pointer leads into one of the maps and is good only until that entry is erased, so a caller
// that changes the maps must copy the request first. An accepted request is preferred to a
// rejected one.
const CTxLockRequest* CSwiftLock::FindStoredRequest(const uint256& txHash) const
{
    const auto itAccepted = mapAcceptedRequests.find(txHash);
    if (itAccepted != mapAcceptedRequests.end()) return &itAccepted->second;
    const auto itRejected = mapRejectedRequests.find(txHash);
    return itRejected != mapRejectedRequests.end() ? &itRejected->second : nullptr;
}

bool CSwiftLock::HasEnoughOrphanVotes(const uint256& txHash, const COutPoint& outpoint) const
{
    int nCount = 0;
    for (const auto& item : mapOrphanLockVotes) {
        const CTxLockVote& vote = item.second;
        // The counter is raised last in the condition, so only votes matching both transaction and
        // output count; the walk ends at the sixth.
        if (vote.txHash == txHash && vote.outpoint == outpoint && ++nCount >= SWIFTLOCK_VOTES_NEEDED) return true;
    }
    return false;
}

// Votes are counted for each input separately: a request with two inputs needs 6 for each, and 7
// for one with 5 for the other is not enough.
bool CSwiftLock::HasEnoughOrphanVotesForAllInputs(const CTxLockRequest& request) const
{
    for (const CTxIn& txin : request.vin) {
        if (!HasEnoughOrphanVotes(request.GetHash(), txin.prevout)) return false;
    }
    return true;
}

int64_t CSwiftLock::AverageOrphanVoteTime() const
{
    // Avoids a division by zero when no voter has a recorded time.
    if (mapMasternodeOrphanVoteTimes.empty()) return 0;
    uint64_t nTotal = 0;
    for (const auto& item : mapMasternodeOrphanVoteTimes) nTotal += static_cast<uint64_t>(item.second);
    // Whole seconds, rounded down: times 1040 and 1061 give 1050.
    return static_cast<int64_t>(nTotal / mapMasternodeOrphanVoteTimes.size());
}

void CSwiftLock::VoteForTxid(const uint256& txHash, CConnman& connman)
{
    // cs_main first, as the vote and the completion take it.
    LOCK2(cs_main, cs_swiftlock);
    const auto it = mapLockCandidates.find(txHash);
    if (it == mapLockCandidates.end()) return;
    // Our own vote goes in first, as it may be the one that completes the lock; the attempt
    // follows even if no vote was cast.
    Vote(it->second, connman);
    TryToFinalizeLockCandidate(it->second);
}

// Goes through every transaction voted on for this output, since the ban rule in
// DetectConflictingVotes concerns the output and not one transaction.
bool CSwiftLock::AlreadyVotedOn(const COutPoint& outpoint, const COutPoint& outpointMasternode) const
{
    const auto itVoted = mapVotesByOutpoint.find(outpoint);
    if (itVoted == mapVotesByOutpoint.end()) return false;
    for (const uint256& hash : itVoted->second) {
        const auto itCandidate = mapLockCandidates.find(hash);
        if (itCandidate != mapLockCandidates.end() &&
            itCandidate->second.HasMasternodeVoted(outpoint, outpointMasternode)) {
            return true;
        }
    }
    return false;
}

// Casts the local masternode's votes, one per input for which it ranks high enough. Each input is
// ranked on its own block, so the node may vote on some inputs and not on others; votes already
// cast stay when a later input ends the loop.
void CSwiftLock::Vote(CTxLockCandidate& candidate, CConnman& connman)
{
    if (!fMasternodeMode || !IsSporkActive(SPORK_2_SWIFTLOCK_ENABLED)) return;
    // VoteForTxid already holds both locks, so this relies on them being recursive.
    LOCK2(cs_main, cs_swiftlock);
    const uint256 txHash = candidate.GetHash();
    // Only for a transaction our own pool took.
    if (mapAcceptedRequests.count(txHash) == 0) return;

    const COutPoint outpointLocal = LocalMasternodeOutpoint();
    for (auto& [outpoint, votes] : candidate.mapOutpointVotes) {
        const int nCoinHeight = GetUTXOHeight(outpoint);
        if (nCoinHeight < 0) {
            LogPrint("swiftlock", "CSwiftLock::Vote -- Failed to find UTXO %s\n", outpoint.ToStringShort());
            // An input that is spent or unknown makes the transaction unlockable as a whole, so
            // the remaining inputs are not tried; a missing rank below skips just its own input.
            return;
        }
        int nRank = -1;
        if (!RankVoter(outpointLocal, nCoinHeight + SWIFTLOCK_RANK_HEIGHT_OFFSET, nRank)) {
            LogPrint("swiftlock", "CSwiftLock::Vote -- Can't calculate rank for masternode %s\n",
                     outpointLocal.ToStringShort());
            continue;
        }
        if (nRank > SWIFTLOCK_VOTER_RANKS) {
            LogPrint("swiftlock", "CSwiftLock::Vote -- Masternode not in the top %d (%d)\n", SWIFTLOCK_VOTER_RANKS,
                     nRank);
            continue;
        }
        LogPrint("swiftlock", "CSwiftLock::Vote -- In the top %d (%d)\n", SWIFTLOCK_VOTER_RANKS, nRank);

        // Never twice for one output: neither for this transaction nor for one competing with it.
        if (AlreadyVotedOn(outpoint, outpointLocal)) {
            LogPrintf("CSwiftLock::Vote -- WARNING: We already voted for this outpoint, skipping: txHash=%s, "
                      "outpoint=%s\n",
                      txHash.ToString(), outpoint.ToStringShort());
            continue;
        }

        CTxLockVote vote(txHash, outpoint, outpointLocal);
        if (!vote.Sign()) {
            LogPrintf("CSwiftLock::Vote -- Failed to sign consensus vote\n");
            return;
        }
        // Sign checked against the local key; this checks against the key listed for our
        // collateral. If the two differ, peers would refuse the vote.
        if (!vote.CheckSignature()) {
            LogPrintf("CSwiftLock::Vote -- Signature invalid\n");
            return;
        }
        const uint256 hashVote = vote.GetHash();
        mapLockVotes.emplace(hashVote, vote);
        // A vote the input does not accept is not announced.
        if (!votes.AddVote(vote)) continue;
        LogPrintf("CSwiftLock::Vote -- Vote created successfully, relaying: txHash=%s, outpoint=%s, vote=%s\n",
                  txHash.ToString(), outpoint.ToStringShort(), hashVote.ToString());
        std::set<uint256>& setTxHashes = mapVotesByOutpoint[outpoint];
        setTxHashes.insert(txHash);
        // The set now holds this transaction, so a second entry means others have voted for a
        // competitor on this output. Ours is still relayed: AlreadyVotedOn has shown that we did
        // not vote for the competitor.
        if (setTxHashes.size() > 1) {
            LogPrintf("CSwiftLock::Vote -- WARNING: Vote conflicts with some existing votes: txHash=%s, outpoint=%s, "
                      "vote=%s\n",
                      txHash.ToString(), outpoint.ToStringShort(), hashVote.ToString());
        }
        vote.Relay(connman);
    }
}
