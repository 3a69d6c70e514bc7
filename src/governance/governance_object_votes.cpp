// A governance object's validity on this node, its collateral, the votes applied to it and the
// flags its tallies set.
#include "governance/governance_object.h"

#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/get_transaction.h"
#include "chainparams/chainparams.h"
#include "governance/governance_manager.h"
#include "masternode/masternode_entry.h"
#include "masternode/masternode_man.h"
#include "net/ask_for.h"
#include "net/node.h"
#include "p2p/swiftlock_hooks.h"
#include "primitives/script.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log_throttle.h"
#include "util/saturating.h"
#include "wallet/swiftlock_depth.h"

#include <iterator>
#include <vector>

namespace {

// The confirmations SwiftLock credits a locked transaction; 0 for any other.
int GetLockConfirmations(const uint256& txHash)
{
    return GetSwiftLockHooks()->IsTransactionLocked(txHash) ? GetSwiftLockDepth() : 0;
}

// The data output a proposal's collateral must hold: OP_RETURN and a push of the object hash.
CScript CollateralDataScript(const uint256& hashObject)
{
    CScript script;
    // IsCollateralValid compares whole scripts, so an output with extra data after the hash, or
    // with the hash pushed in another form, does not match.
    script << OP_RETURN << std::vector<unsigned char>(hashObject.begin(), hashObject.end());
    return script;
}

// The confirmations of a block on the active chain; 0 for one off it or unknown. The caller holds
// cs_main.
int ActiveChainDepth(const uint256& hashBlock)
{
    // hashBlock starts out null in IsCollateralValid, so a collateral transaction for which no
    // block is reported gets depth 0 here.
    if (hashBlock.IsNull()) return 0;
    const auto it = mapBlockIndex.find(hashBlock);
    if (it == mapBlockIndex.end() || !it->second) return 0;
    const CBlockIndex* pindex = it->second.get();
    const int nLength = chainActive.Height() + 1;
    // Comparing the pointer at that height rules out a block on a side branch, whose height alone
    // would look valid. With the tip at height 100, nLength is 101: the tip block has depth 1 and
    // a block at height 96 has depth 5.
    if (pindex->nHeight < 0 || pindex->nHeight >= nLength || chainActive[pindex->nHeight] != pindex) return 0;
    return nLength - pindex->nHeight;
}

// A peer chooses how often this comes; every line with -debug=gobject.
PeerLogSite missingMasternodeLog("CGovernanceObject::ProcessVote -- Masternode index not found", "gobject");

// Logs the message and hands it back, so one statement in IsCollateralValid both reports a failure
// and fills strError.
std::string CheckFailed(const std::string& strError)
{
    LogPrintf("CGovernanceObject::IsCollateralValid -- %s\n", strError);
    return strError;
}

} // namespace

CAmount CGovernanceObject::GetMinCollateralFee() const
{
    switch (nObjectType) {
    case GOVERNANCE_OBJECT_PROPOSAL: return GOVERNANCE_PROPOSAL_FEE_TX;
    case GOVERNANCE_OBJECT_TRIGGER:
    case GOVERNANCE_OBJECT_WATCHDOG: return 0;
    }
    // An unknown type gets the highest amount as its fee, so it cannot pass as free of charge.
    return MAX_MONEY;
}

// Looks for an output that commits to this object's hash and pays the fee, then counts
// confirmations. fMissingConfirmations becomes true only when everything but the final depth is in
// order, which lets a caller keep the object and try later. Success sets strError to "valid", so a
// filled strError is no sign of failure; use the return value.
bool CGovernanceObject::IsCollateralValid(std::string& strError, bool& fMissingConfirmations) const
{
    strError = "";
    fMissingConfirmations = false;
    const CAmount nMinFee = GetMinCollateralFee();
    // The hash covers content and signature, so a collateral paid for one object does not serve an
    // edited one.
    const uint256 hashExpected = ComputeHash();

    CTransaction txCollateral;
    uint256 hashBlock;
    if (!GetTransaction(hashCollateral, txCollateral, Params().GetConsensus(), hashBlock, true)) {
        strError = CheckFailed(FormatToString("Can't find collateral tx %s", hashCollateral.ToString()));
        return false;
    }
    if (txCollateral.vout.empty()) {
        strError = CheckFailed(FormatToString("tx vout size less than 1 | %d", 0));
        return false;
    }

    const CScript scriptExpected = CollateralDataScript(hashExpected);
    bool fFoundDataOutput = false;
    for (const CTxOut& output : txCollateral.vout) {
        // One output of any other kind refuses the whole transaction, even after the data output
        // was found; that is why the loop runs on after a match.
        if (!output.scriptPubKey.IsPayToPublicKeyHash() && !output.scriptPubKey.IsUnspendable()) {
            strError = CheckFailed(FormatToString("Invalid Script %s", txCollateral.ToString()));
            return false;
        }
        // The fee must sit on the data output itself, where OP_RETURN makes it unspendable.
        // Amounts are not added up: for a proposal, two matching outputs of 3 and 2 QVX do not
        // make the required 5.
        if (output.scriptPubKey == scriptExpected && output.nValue >= nMinFee) fFoundDataOutput = true;
    }
    if (!fFoundDataOutput) {
        strError = CheckFailed(
            FormatToString("Couldn't find opReturn %s in %s", hashExpected.ToString(), txCollateral.ToString()));
        return false;
    }

    // Lock credit and chain depth add up, so a locked transaction can qualify before it is six
    // blocks deep. Without a lock, depth 6 is valid, depths 1 to 5 are pre-accepted and depth 0 is
    // rejected.
    const int nConfirmations = GetLockConfirmations(hashCollateral) + ActiveChainDepth(hashBlock);
    if (nConfirmations >= GOVERNANCE_FEE_CONFIRMATIONS) {
        strError = "valid";
        return true;
    }
    strError = FormatToString("Collateral requires at least %d confirmations to be relayed throughout the network (it has only %d)",
                              GOVERNANCE_FEE_CONFIRMATIONS, nConfirmations);
    if (nConfirmations >= GOVERNANCE_MIN_RELAY_FEE_CONFIRMATIONS) {
        fMissingConfirmations = true;
        strError += ", pre-accepted -- waiting for required confirmations";
    } else {
        strError += ", rejected -- try again later";
    }
    CheckFailed(strError);
    return false;
}

bool CGovernanceObject::CheckLocally(std::string& strError, bool& fMissingMasternode, bool& fMissingConfirmations,
                                     bool fCheckCollateral) const
{
    // Both flags are cleared before the first return, so a caller that reuses its variables does
    // not read an answer from an earlier object.
    fMissingMasternode = false;
    fMissingConfirmations = false;
    // The parse failure is tested before the type because LoadData leaves the old type in place
    // when it fails.
    if (fUnparsable) {
        strError = "Object data unparseable";
        return false;
    }
    if (nObjectType != GOVERNANCE_OBJECT_PROPOSAL && nObjectType != GOVERNANCE_OBJECT_TRIGGER &&
        nObjectType != GOVERNANCE_OBJECT_WATCHDOG) {
        strError = FormatToString("Invalid object type %d", nObjectType);
        return false;
    }
    // Callers that pass false learn only that the data parsed and the type is known; neither the
    // collateral nor the signature has been looked at. strError is left untouched on this path, so
    // it means something only after a false result.
    if (!fCheckCollateral) return true;
    // Proposals are backed by their burnt fee and need no masternode; triggers and watchdogs go on
    // to the signature check below.
    if (nObjectType == GOVERNANCE_OBJECT_PROPOSAL) return IsCollateralValid(strError, fMissingConfirmations);

    const std::string strOutpoint = vinMasternode.prevout.ToStringShort();
    CMasternodeInfo info;
    if (masternodeRegistry.FindInfo(vinMasternode.prevout, info)) {
        if (CheckSignature(info.pubKeyMasternode)) return true;
        strError = "Invalid masternode signature for: " + strOutpoint + ", pubkey id = " +
                   info.pubKeyMasternode.GetID().ToString();
        return false;
    }
    // For a masternode not in the list, its collateral output decides whether waiting makes sense.
    // Only an output that checks out sets fMissingMasternode, as such a masternode may still
    // become known; a missing output or a wrong amount is a plain refusal.
    switch (CMasternode::CheckCollateralOutputNoHeight(vinMasternode.prevout)) {
    case COLLATERAL_OK:
        fMissingMasternode = true;
        strError = "Masternode not found: " + strOutpoint;
        break;
    case COLLATERAL_NOT_FOUND:
        strError = "Failed to find Masternode UTXO, missing masternode=" + strOutpoint + "\n";
        break;
    case COLLATERAL_WRONG_AMOUNT:
        strError = "Masternode UTXO should have 10000 QVX, missing masternode=" + strOutpoint + "\n";
        break;
    }
    return false;
}

bool CGovernanceObject::CheckLocally(std::string& strError, bool fCheckCollateral) const
{
    bool fMissingMasternode = false;
    bool fMissingConfirmations = false;
    return CheckLocally(strError, fMissingMasternode, fMissingConfirmations, fCheckCollateral);
}

// The cached result covers parsing and type only, because the collateral check is switched off. An
// object can be cached as locally valid while its collateral or signature would fail.
void CGovernanceObject::RefreshLocalValidity()
{
    LOCK(cs_main);
    fCachedLocalValidity = CheckLocally(strLocalValidityError, false);
}

// Runs the lookups and time rules first and the signature check after them, so most refusals cost
// little. The outcome and vote time change only after the last check has passed; until then a
// refused vote leaves at most an empty record or a zeroed instance. The exception's type and
// penalty tell the caller how to treat the sender.
bool CGovernanceObject::ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception,
                                    CConnman& connman)
{
    const COutPoint& outpoint = vote.GetMasternodeOutpoint();
    if (!masternodeRegistry.Contains(outpoint)) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Masternode index not found";
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_WARNING);
        // The vote is held for 600 seconds of network time: one arriving at 1000 expires at 1600.
        // NO_PEER stands in when the vote has no sending peer, as when CheckOrphanVotes retries
        // it.
        if (mapOrphanVotes.Insert(outpoint, vote_time_pair_t(vote, GetNetworkAdjustedTime() + GOVERNANCE_ORPHAN_EXPIRATION_TIME),
                                  pfrom ? pfrom->nId : orphan_votes_t::NO_PEER)) {
            // The sender is asked for the unknown masternode only when the cache took the vote,
            // which ties these requests to the orphan limits.
            if (pfrom) masternodeRegistry.AskForMN(pfrom, outpoint, connman);
            missingMasternodeLog.Log("%s\n", strMessage);
        } else {
            LogPrint("gobject", "%s\n", strMessage);
        }
        return false;
    }

    // The record stays even when a later step refuses the vote.
    VoteRecord& record = mapVoteRecords[outpoint];
    const int32_t nSignal = vote.GetSignal();
    if (nSignal == VOTE_SIGNAL_NONE) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Vote signal: none";
        LogPrint("gobject", "%s\n", strMessage);
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_WARNING);
        return false;
    }
    // A signal below the range is as unsupported as one above it.
    if (nSignal < VOTE_SIGNAL_NONE || nSignal > VOTE_SIGNAL_ENDORSED) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Unsupported vote signal: " + VoteSignalName(nSignal);
        LogPrintf("%s\n", strMessage);
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_PERMANENT_ERROR, GOVERNANCE_VOTE_PENALTY);
        return false;
    }
    // Indexing creates a zeroed instance for a first vote on this signal, so its vote time of 0
    // lets any non-negative timestamp through the next check.
    VoteInstance& instance = record.mapInstances[nSignal];
    // Only an older vote is obsolete. With 1000 stored, 999 is refused, while 1000 goes on to the
    // remaining checks.
    if (vote.GetTimestamp() < instance.nVoteTime) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Obsolete vote";
        LogPrint("gobject", "%s\n", strMessage);
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_NONE);
        return false;
    }
    const std::string strWhere = ", MN outpoint = " + outpoint.ToStringShort() + ", governance object hash = " +
                                 ComputeHash().ToString();
    const int64_t nNow = GetNetworkAdjustedTime();
    // The saturating subtraction keeps an extreme update time read from disk from overflowing.
    // With an update time of 10000, a vote at 12000 gives 2000, below the 3600 second minimum, and
    // is refused; at 13600 it passes. A fresh instance has update time 0, so its delta is the
    // whole clock value.
    const int64_t nTimeDelta = SaturatingSub(nNow, instance.nUpdateTime);
    if (governance.RateChecksOn() && nTimeDelta < GOVERNANCE_UPDATE_MIN) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Masternode voting too often" + strWhere +
                                       ", time delta = " + std::to_string(nTimeDelta);
        LogPrint("gobject", "%s\n", strMessage);
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_TEMPORARY_ERROR);
        return false;
    }
    // The check works on a copy because the parameter is const, and this checked copy is the one
    // put into the vote file below.
    CGovernanceVote checked = vote;
    if (!checked.IsValidUnderListedKey()) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Invalid vote" + strWhere + ", vote hash = " +
                                       vote.GetHash().ToString();
        LogPrintf("%s\n", strMessage);
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_PERMANENT_ERROR, GOVERNANCE_VOTE_PENALTY);
        // Remembered only when its hash alone refuses it: a bad signature is no property of the
        // hash, and a remembered hash would refuse the genuine vote too.
        governance.RememberInvalidVote(vote);
        // A copy refused for its signature still answers the request: the next peer to announce
        // the hash is asked at once, not when this request would have timed out.
        if (pfrom != nullptr && !vote.HasInvalidContent()) mapAskedForTimes.erase(vote.GetHash());
        return false;
    }
    // This runs after the signature check so that a forged vote is not booked to the masternode,
    // and before the instance changes so that a refusal here leaves the tally alone.
    if (!masternodeRegistry.RecordGovernanceVote(outpoint, vote.GetParentHash())) {
        const std::string strMessage = "CGovernanceObject::ProcessVote -- Unable to add governance vote" + strWhere;
        LogPrint("gobject", "%s\n", strMessage);
        exception = CGovernanceException(strMessage, GOVERNANCE_EXCEPTION_PERMANENT_ERROR);
        return false;
    }
    // The update time keeps its value: the rate rule bites only on instances read from disk.
    instance.nOutcome = vote.GetOutcome();
    instance.nVoteTime = vote.GetTimestamp();
    // A vote already in the file, such as the same vote sent twice, leaves the file as it is.
    if (!voteFile.ContainsVote(vote.GetHash())) {
        // Only the vote in force is kept: an older one would be refused as obsolete wherever it
        // went, and keeping each would let one masternode grow the file without bound.
        voteFile.RemoveVotesOfMasternodeSignal(outpoint, nSignal);
        // Adding must follow the removal, which goes by masternode and signal and would otherwise
        // take the new vote out as well.
        voteFile.AddVote(checked);
    }
    // The cached flags are not updated here; they stay stale until RecomputeCachedFlags runs.
    fDirtyCache = true;
    return true;
}

void CGovernanceObject::CheckOrphanVotes(CConnman& connman)
{
    const int64_t nNow = GetNetworkAdjustedTime();
    const auto& items = mapOrphanVotes.Items();
    for (auto it = items.begin(); it != items.end();) {
        // The iterator moves on before the entry can be erased, and the outpoint and vote are
        // copied, so that Erase is not handed references into the entry it removes.
        const auto itCurrent = it++;
        const COutPoint outpoint = itCurrent->first;
        const vote_time_pair_t pairVote = itCurrent->second;
        // A vote expiring at 1600 is still live at 1600 and expired from 1601.
        const bool fExpired = pairVote.second < nNow;
        if (!fExpired && !masternodeRegistry.Contains(pairVote.first.GetMasternodeOutpoint())) continue;
        bool fRemove = fExpired;
        CGovernanceException exception;
        // With no peer given, the retry asks nobody for the masternode and touches no pending
        // request.
        if (ProcessVote(nullptr, pairVote.first, exception, connman)) {
            pairVote.first.Relay(connman);
            fRemove = true;
        } else {
            LogPrintf("CGovernanceObject::CheckOrphanVotes -- Failed to add orphan vote: %s\n", exception.what());
        }
        // A live vote that was refused stays in the cache and is tried again on the next call
        // until it expires, since a refusal such as the rate rule can pass with time.
        if (fRemove) mapOrphanVotes.Erase(outpoint, pairVote);
    }
}

void CGovernanceObject::ClearMasternodeVotes()
{
    for (auto it = mapVoteRecords.begin(); it != mapVoteRecords.end();) {
        if (masternodeRegistry.Contains(it->first)) {
            ++it;
            continue;
        }
        // The file is cleaned first, because the outpoint used as the key is destroyed when the
        // record is erased.
        voteFile.RemoveVotesOfMasternode(it->first);
        it = mapVoteRecords.erase(it);
    }
}

std::vector<uint256> CGovernanceObject::ListServableVoteHashes(const std::function<bool(const uint256&)>& fWanted)
{
    std::vector<uint256> vecHashes;
    voteFile.ForEachVote([&](CGovernanceVote& vote) {
        const uint256 nHash = vote.GetHash();
        // The caller's filter comes first, so no signature is checked for a vote it does not want.
        // The vote is passed as non-const because the validity check may update what it remembers.
        if (fWanted(nHash) && vote.IsValidUnderListedKey()) vecHashes.push_back(nHash);
    });
    return vecHashes;
}

void CGovernanceObject::DropVotesIntakeRefuses(int64_t nMaxVoteTime)
{
    voteFile.RemoveVotes(
        [&](const CGovernanceVote& vote) { return !vote.IsWellFormed() || vote.GetTimestamp() > nMaxVoteTime; });
    // Superseded votes go only after the future-dated ones. With a limit of 1000 and votes at 900
    // and 5000, the reverse order would drop 900 as superseded and then 5000 as too late, leaving
    // nothing.
    voteFile.RemoveSupersededVotes();
    for (auto& [outpoint, record] : mapVoteRecords) {
        for (auto it = record.mapInstances.begin(); it != record.mapInstances.end();) {
            // An instance dated ahead would block its masternode: a future vote time makes genuine
            // votes look obsolete, and a future update time gives a negative delta that the rate
            // rule refuses.
            const bool fAhead = it->second.nVoteTime > nMaxVoteTime || it->second.nUpdateTime > nMaxVoteTime;
            it = fAhead ? record.mapInstances.erase(it) : std::next(it);
        }
    }
}

bool CGovernanceObject::GetVoteRecord(const COutPoint& outpoint, vote_instance_m_t& mapInstancesRet) const
{
    const auto it = mapVoteRecords.find(outpoint);
    // On false, mapInstancesRet keeps whatever the caller had in it.
    if (it == mapVoteRecords.end()) return false;
    mapInstancesRet = it->second.mapInstances;
    return true;
}

int CGovernanceObject::CountMatchingVotes(int32_t nSignal, int32_t nOutcome) const
{
    int nCount = 0;
    for (const auto& entry : mapVoteRecords) {
        // Counts come from the records, not the vote file. A record holds one instance per signal,
        // so a masternode counts once however often it has voted.
        const auto it = entry.second.mapInstances.find(nSignal);
        if (it != entry.second.mapInstances.end() && it->second.nOutcome == nOutcome) ++nCount;
    }
    return nCount;
}

void CGovernanceObject::RecomputeCachedFlags()
{
    const int nEnabled = masternodeRegistry.CountEnabledAtLeast(-1);
    // While the list is empty the flags keep their last values.
    if (nEnabled == 0) return;
    const int nMinQuorum = Params().GetConsensus().nGovernanceMinQuorum;
    // The quorum is a floor for small networks. Taking a quorum of 10, 50 enabled masternodes give
    // a vote threshold of 10 (not 5) and a delete threshold of 33; 4000 give 400 and 2666.
    const int nVoteThreshold = std::max(nMinQuorum, nEnabled / 10);
    const int nDeleteThreshold = std::max(nMinQuorum, (2 * nEnabled) / 3);

    // Net yes votes (yes minus no) of the four signals, in one pass over the records.
    int nNetYes[VOTE_SIGNAL_ENDORSED + 1] = {};
    for (const auto& entry : mapVoteRecords) {
        for (const auto& [nSignal, instance] : entry.second.mapInstances) {
            // The signal is used as an array index, and records read from disk may hold any
            // number, so values outside the range must be skipped here.
            if (nSignal < VOTE_SIGNAL_FUNDING || nSignal > VOTE_SIGNAL_ENDORSED) continue;
            if (instance.nOutcome == VOTE_OUTCOME_YES) ++nNetYes[nSignal];
            if (instance.nOutcome == VOTE_OUTCOME_NO) --nNetYes[nSignal];
        }
    }

    // These flags are rebuilt from scratch on each run, so funding or endorsement is lost again
    // when votes change. fCachedDelete is deliberately absent from the reset.
    fCachedFunding = false;
    fCachedValid = true;
    fCachedEndorsed = false;
    fDirtyCache = false;
    if (nNetYes[VOTE_SIGNAL_FUNDING] >= nVoteThreshold) fCachedFunding = true;
    // The delete flag, once raised, stays raised with the time it was first raised.
    if (nNetYes[VOTE_SIGNAL_DELETE] >= nDeleteThreshold && !fCachedDelete) {
        fCachedDelete = true;
        // A time already set by ExpireAt or read from disk is kept. The delete flag is not written
        // to disk but the time is, so raising the flag again after a restart does not restart the
        // clock.
        if (nDeletionTime == 0) nDeletionTime = GetNetworkAdjustedTime();
    }
    if (nNetYes[VOTE_SIGNAL_ENDORSED] >= nVoteThreshold) fCachedEndorsed = true;
    // An object counts as valid until enough net no votes say otherwise. With a threshold of 400,
    // 3 yes and 403 no give -400, which just clears the flag.
    if (-nNetYes[VOTE_SIGNAL_VALID] >= nVoteThreshold) fCachedValid = false;
}
