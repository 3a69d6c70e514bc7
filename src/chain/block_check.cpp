/*
 * Runs the context-free checks on headers and blocks through two shared routines, CheckHeader and
 * CheckBlockRules, whose flags decide which rules apply. The public functions differ mainly in the
 * flags they pass: stored blocks skip the clock, and RefusedOnlyForLock skips the locks. A block
 * that passes with every flag on carries fChecked, and later calls return early on it. Lock
 * conflicts are found by one search, which serves both the recording check and the quiet query,
 * and are recognised afterwards by their reject reason.
 */
#include "chain/block_check.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "chain/masternode_hooks.h"
#include "chain/pow.h"
#include "chain/sigops.h"
#include "chain/spork_defaults.h"
#include "chain/tx_check.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "primitives/merkle.h"
#include "serialize/serialize.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/time.h"

#include <string>

namespace {

// A transaction spending an outpoint that SwiftLock has locked to another transaction.
bool FindLockConflict(const CBlock& block, uint256& hashTxRet, uint256& hashLockedRet)
{
    for (const CTransaction& tx : block.vtx) {
        // A coinbase input spends no earlier output, so there is nothing a lock could hold.
        if (tx.IsCoinBase()) continue;
        for (const CTxIn& txin : tx.vin) {
            uint256 hashLocked;
            // A lock held by this same transaction is no conflict: the block is confirming what
            // was locked.
            if (GetLockedOutPointTxHash(txin.prevout, hashLocked) && hashLocked != tx.GetHash()) {
                hashTxRet = tx.GetHash();
                hashLockedRet = hashLocked;
                return true;
            }
        }
    }
    return false;
}

// IsLockConflict recognises the refusal by this text, so no other rule may use the same reason.
const char* const REJECT_REASON_LOCK_CONFLICT = "conflict-tx-lock";

// No input locked to another transaction, while the block-filtering spork is active; a refused
// block is recorded in mapRejectedBlocks.
bool CheckLockConflicts(const CBlock& block, CValidationState& state)
{
    if (!IsSporkActive(SPORK_3_SWIFTLOCK_BLOCK_FILTERING)) {
        LogPrintf("CheckBlock(QVX): spork is off, skipping transaction locking checks\n");
        return true;
    }
    uint256 hashTx, hashLocked;
    if (!FindLockConflict(block, hashTx, hashLocked)) return true;
    {
        // Looked at again once the sporks change.
        LOCK(cs_main);
        mapRejectedBlocks.insert(std::make_pair(block.GetHash(), GetTimeSeconds()));
    }
    // The score is 0 because the refusal rests on the locks this node knows of, not on a fault in
    // the block itself.
    return state.DoS(0,
                     error("CheckBlock(QVX): transaction %s conflicts with transaction lock %s", hashTx.ToString(),
                           hashLocked.ToString()),
                     REJECT_INVALID, REJECT_REASON_LOCK_CONFLICT);
}

} // namespace

// Searches the locks afresh whatever fChecked says, so it also finds a lock that came after the
// block passed CheckBlock, which would return early.
bool ConflictsWithLock(const CBlock& block)
{
    uint256 hashTx, hashLocked;
    return IsSporkActive(SPORK_3_SWIFTLOCK_BLOCK_FILTERING) && FindLockConflict(block, hashTx, hashLocked);
}

bool IsLockConflict(const CValidationState& state)
{
    return state.IsInvalid() && state.GetRejectReason() == REJECT_REASON_LOCK_CONFLICT;
}

bool RefusedOnlyForLock(const CBlock& block, const CValidationState& state)
{
    if (!IsLockConflict(state)) return false;
    // The second run gets its own state, so the caller's still holds the lock refusal. With the
    // lock check off it stops at the first other broken rule.
    CValidationState stateRest;
    return CheckBlock(block, stateRest, true, true, false);
}

namespace {

// CheckBlockHeader, the rule on the clock only with fCheckClock.
bool CheckHeader(const CBlockHeader& block, CValidationState& state, bool fCheckPOW, bool fCheckClock)
{
    std::string strError;
    if (fCheckPOW && !CheckAuxPowProofOfWork(block, Params().GetConsensus(), strError)) {
        return state.DoS(50, error("CheckBlockHeader(): proof of work failed: %s", strError), REJECT_INVALID,
                         "high-hash");
    }
    // Exactly two hours ahead still passes: at an adjusted time of 1000000, a block time of
    // 1007200 is accepted and 1007201 refused. The refusal carries no score, since the same header
    // can become valid later.
    if (fCheckClock && static_cast<int64_t>(block.nTime) > GetNetworkAdjustedTime() + 2 * 60 * 60) {
        return state.Invalid(error("CheckBlockHeader(): block timestamp too far in the future"), REJECT_INVALID,
                             "time-too-new");
    }
    return true;
}

// CheckBlock, the rule on the clock only with fCheckClock; fChecked is set only when every check
// was made.
bool CheckBlockRules(const CBlock& block, CValidationState& state, bool fCheckPOW, bool fCheckMerkleRoot,
                     bool fCheckLocks, bool fCheckClock)
{
    // Skips everything, locks and clock included, whatever flags this call passes.
    if (block.fChecked) return true;
    if (!CheckHeader(block, state, fCheckPOW, fCheckClock)) return false;

    if (fCheckMerkleRoot) {
        bool mutated = false;
        // An odd level pairs its last hash with itself, so the lists a, b, c and a, b, c, c give
        // the same root. Comparing roots cannot tell them apart; the mutated flag does.
        const uint256 hashMerkleRoot = BlockMerkleRoot(block, &mutated);
        if (block.hashMerkleRoot != hashMerkleRoot) {
            return state.DoS(100, error("CheckBlock(): hashMerkleRoot mismatch"), REJECT_INVALID, "bad-txnmrklroot",
                             true);
        }
        // Another list with the same root exists (a repeated pair): this copy may be damaged.
        if (mutated) {
            return state.DoS(100, error("CheckBlock(): duplicate transaction"), REJECT_INVALID, "bad-txns-duplicate",
                             true);
        }
    }

    // The bounds of the most permissive context; the contextual check applies the deployment's.
    if (block.vtx.empty() || block.vtx.size() > MAX_BLOCK_SIZE_MIP0001 ||
        ::GetSerializeSize(block, SER_NETWORK, PROTOCOL_VERSION) > MAX_BLOCK_SIZE_MIP0001) {
        return state.DoS(100, error("%s: size limits failed", "CheckBlock"), REJECT_INVALID, "bad-blk-length");
    }

    // Reading vtx[0] relies on the size check above having refused an empty list.
    if (!block.vtx[0].IsCoinBase())
        return state.DoS(100, error("CheckBlock(): first tx is not coinbase"), REJECT_INVALID, "bad-cb-missing");
    for (size_t i = 1; i < block.vtx.size(); i++) {
        if (block.vtx[i].IsCoinBase())
            return state.DoS(100, error("CheckBlock(): more than one coinbase"), REJECT_INVALID, "bad-cb-multiple");
    }

    if (fCheckLocks && !CheckLockConflicts(block, state)) return false;

    // CheckTransaction has already filled in state; error() here only logs which transaction
    // failed and returns false.
    for (const CTransaction& tx : block.vtx) {
        if (!CheckTransaction(tx, state)) {
            return error("CheckBlock(): CheckTransaction of %s failed with %s", tx.GetHash().ToString(),
                         FormatStateMessage(state));
        }
    }

    unsigned int nSigOps = 0;
    for (const CTransaction& tx : block.vtx) nSigOps += GetLegacySigOpCount(tx);
    if (nSigOps > MAX_BLOCK_SIGOPS_MIP0001)
        return state.DoS(100, error("CheckBlock(): out-of-bounds SigOpCount"), REJECT_INVALID, "bad-blk-sigops");

    // A partial pass must not set the mark, or a later full call would return early without making
    // the checks left out here.
    if (fCheckPOW && fCheckMerkleRoot && fCheckLocks && fCheckClock) block.fChecked = true;
    return true;
}

} // namespace

bool CheckBlockHeader(const CBlockHeader& block, CValidationState& state, bool fCheckPOW)
{
    return CheckHeader(block, state, fCheckPOW, true);
}

bool CheckBlock(const CBlock& block, CValidationState& state, bool fCheckPOW, bool fCheckMerkleRoot, bool fCheckLocks)
{
    return CheckBlockRules(block, state, fCheckPOW, fCheckMerkleRoot, fCheckLocks, true);
}

// Passing fCheckClock as false also keeps fChecked unset, so a later CheckBlock of the same object
// still tests the time.
bool CheckStoredBlock(const CBlock& block, CValidationState& state, bool fCheckPOW, bool fCheckMerkleRoot)
{
    return CheckBlockRules(block, state, fCheckPOW, fCheckMerkleRoot, true, false);
}
