/*
 * Decides whether a loose transaction enters the pool, and keeps the pool within its limits.
 * AcceptToMemoryPool wraps AcceptToMemoryPoolWorker, which checks form, conflicts, inputs, fees,
 * ancestors and replacement before it runs any script. CheckLocksAndConflicts hands the hashes to
 * be replaced on to CheckReplacement, and LoadInputs fills the coin view that the later steps
 * read. The pool changes only once the scripts have passed. cs_main is held throughout, so the tip
 * stays the same for every step.
 */
#include "validation/mempool_accept.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/check_inputs.h"
#include "chain/flush_state.h"
#include "chain/initial_download.h"
#include "chain/masternode_hooks.h"
#include "chain/mempool_usage.h"
#include "chain/sigops.h"
#include "chain/tx_check.h"
#include "chain/tx_finality.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "chain/versionbits.h"
#include "chainparams/chainparams.h"
#include "mempool/coins_view_mempool.h"
#include "mempool/mempool_limits.h"
#include "mempool/mempool_sequence_locks.h"
#include "mempool/replacement_signal.h"
#include "mempool/standardness.h"
#include "mempool/txmempool.h"
#include "script/script_flags.h"
#include "util/arguments.h"
#include "util/format.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/time.h"
#include "validation/free_relay_limiter.h"

#include <set>
#include <string>

namespace {

size_t MaxMempoolBytes()
{
    // The option counts megabytes of 1,000,000 bytes: 300 gives 300,000,000.
    return static_cast<size_t>(GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE)) * 1000000;
}

int64_t MempoolExpirySeconds()
{
    // The option counts hours: 72 gives 72 * 60 * 60 = 259,200 seconds.
    return GetArgInt64("-mempoolexpiry", DEFAULT_MEMPOOL_EXPIRY) * 60 * 60;
}

// Locks and pool spenders of the inputs (the SwiftLock checks and the conflict scan). setConflicts
// receives the replaceable pool transactions the candidate conflicts with.
bool CheckLocksAndConflicts(const CTxMemPool& pool, CValidationState& state, const CTransaction& tx,
                            std::set<uint256>& setConflicts)
{
    const uint256& hash = tx.GetHash();
    if (HasTxLockRequest(hash) && !IsTxLockRequestValid(tx)) {
        return state.DoS(10, error("AcceptToMemoryPool : CTxLockRequest %s is invalid", hash.ToString()),
                         REJECT_INVALID, "bad-txlockrequest");
    }
    for (const CTxIn& txin : tx.vin) {
        uint256 hashLocked;
        // The transaction that owns the lock may spend the outpoint itself. Spending against a
        // completed lock scores 10, a conflict with a mere request below scores 0.
        if (GetLockedOutPointTxHash(txin.prevout, hashLocked) && hashLocked != hash) {
            return state.DoS(10,
                             error("AcceptToMemoryPool : Transaction %s conflicts with completed Transaction Lock %s",
                                   hash.ToString(), hashLocked.ToString()),
                             REJECT_INVALID, "tx-txlock-conflict");
        }
    }

    // mapNextTx points into pool entries, so the lock must last as long as txConflicting and
    // hashConflicting are used. Only hashes leave the function, because entries may go once the
    // lock is released.
    LOCK(pool.cs);
    for (const CTxIn& txin : tx.vin) {
        const auto itConflicting = pool.mapNextTx.find(txin.prevout);
        if (itConflicting == pool.mapNextTx.end()) continue;
        const CTransaction& txConflicting = *itConflicting->second.ptx;
        const uint256& hashConflicting = txConflicting.GetHash();
        // One pool transaction may spend several of these inputs; it has already passed the tests
        // below.
        if (setConflicts.count(hashConflicting) != 0) continue;
        if (HasTxLockRequest(hashConflicting)) {
            return state.DoS(0,
                             error("AcceptToMemoryPool : Transaction %s conflicts with Transaction Lock Request %s",
                                   hash.ToString(), hashConflicting.ToString()),
                             REJECT_INVALID, "tx-txlockreq-mempool-conflict");
        }
        if (HasTxLockRequest(hash)) {
            return state.DoS(0,
                             error("AcceptToMemoryPool : Transaction Lock Request %s conflicts with transaction %s",
                                   hash.ToString(), hashConflicting.ToString()),
                             REJECT_INVALID, "txlockreq-tx-mempool-conflict");
        }
        // Reached only when neither side has a lock request, so a request protects even a
        // transaction that signals replacement. Without the signal, the transaction already in the
        // pool wins.
        if (fEnableReplacement && SignalsOptInReplacement(txConflicting)) {
            setConflicts.insert(hashConflicting);
            continue;
        }
        return state.Invalid(false, REJECT_CONFLICT, "txn-mempool-conflict");
    }
    return true;
}

// Fills view with the candidate's inputs from the pool and pcoinsTip, leaving it on dummy as its
// backend, and computes the lock points. Outpoints newly loaded into pcoinsTip go to
// vCoinsToUncache. False with a valid state when an input is missing.
bool LoadInputs(const CTxMemPool& pool, CValidationState& state, const CTransaction& tx, CCoinsViewCache& view,
                CCoinsView& dummy, bool* pfMissingInputs, CAmount& nValueIn, LockPoints& lp,
                std::vector<COutPoint>& vCoinsToUncache)
{
    const uint256& hash = tx.GetHash();
    LOCK(pool.cs);
    CCoinsViewMemPool viewMemPool(pcoinsTip.get(), pool);
    // viewMemPool lives only in this function, so each path out must put view back on dummy;
    // otherwise later checks would read through a dangling backend.
    view.SetBackend(viewMemPool);

    // The worker has already turned away a transaction that is in the pool, so an output found
    // here means it is in the chain. One unspent output is enough. When all are spent, the loop
    // finds nothing and the inputs, spent as well, are reported missing instead.
    for (uint32_t n = 0; n < tx.vout.size(); n++) {
        const COutPoint outpoint(hash, n);
        // Asked before view.HaveCoin, which can load the coin into pcoinsTip and so hide that it
        // was not cached before.
        const bool fHadCoinInCache = pcoinsTip->HaveCoinInCache(outpoint);
        if (view.HaveCoin(outpoint)) {
            if (!fHadCoinInCache) vCoinsToUncache.push_back(outpoint);
            view.SetBackend(dummy);
            return state.Invalid(false, REJECT_ALREADY_KNOWN, "txn-already-known");
        }
    }
    for (const CTxIn& txin : tx.vin) {
        // Recorded before the lookup, even if the coin turns out to be missing, so that a refusal
        // at a later step can undo the loading.
        if (!pcoinsTip->HaveCoinInCache(txin.prevout)) vCoinsToUncache.push_back(txin.prevout);
        if (!view.HaveCoin(txin.prevout)) {
            if (pfMissingInputs != nullptr) *pfMissingInputs = true;
            view.SetBackend(dummy);
            return false;
        }
    }
    // Cached now, so that the script checks find the spend height without the pool view.
    view.GetBestBlock();
    nValueIn = view.GetValueIn(tx);
    view.SetBackend(dummy);

    if (!CheckSequenceLocks(tx, STANDARD_LOCKTIME_VERIFY_FLAGS, &lp, false, chainActive, *pcoinsTip, pool)) {
        return state.Invalid(false, REJECT_NONSTANDARD, "non-BIP68-final");
    }
    return true;
}

// The fee rules: the rolling minimum fee, the priority of low-fee transactions, the free-relay
// budget and the absurd fee.
bool CheckFees(const CTxMemPool& pool, CValidationState& state, const CTxMemPoolEntry& entry, CAmount nFees,
               CAmount nModifiedFees, bool fLimitFree, bool fRejectAbsurdFee)
{
    const size_t nSize = entry.GetTxSize();
    const CAmount nMinPoolFee = pool.GetMinFee(MaxMempoolBytes()).GetFee(nSize);
    const CAmount nRelayFee = minRelayTxFee.GetFee(nSize);
    if (nMinPoolFee > 0 && nModifiedFees < nMinPoolFee) {
        return state.DoS(0, false, REJECT_INSUFFICIENTFEE, "mempool min fee not met", false,
                         FormatToString("%d < %d", nFees, nMinPoolFee));
    }
    // Below the relay fee a transaction can still pass on its priority at the next block's height,
    // but only strictly above the threshold.
    if (GetArgBool("-relaypriority", DEFAULT_RELAYPRIORITY) && nModifiedFees < nRelayFee &&
        !(entry.GetPriority(chainActive.Height() + 1) > FREE_PRIORITY_THRESHOLD)) {
        return state.DoS(0, false, REJECT_INSUFFICIENTFEE, "insufficient priority");
    }
    if (fLimitFree && nModifiedFees < nRelayFee) {
        // With 15 the limit is 15 * 10 * 1000 = 150,000 bytes. The count loses 1/600 a second, so
        // near the limit it drains 250 bytes a second, or 15,000 a minute, the rate the option
        // names.
        const double dLimit = static_cast<double>(GetArgInt64("-limitfreerelay", DEFAULT_LIMITFREERELAY)) * 10 * 1000;
        // Asked after the minimum fee and priority rules because admission adds the size to the
        // count; a transaction refused above uses none of the budget.
        if (!freeRelayLimiter.Admit(static_cast<unsigned int>(nSize), GetTimeSeconds(), dLimit)) {
            return state.DoS(0, false, REJECT_INSUFFICIENTFEE, "rate limited free transaction");
        }
    }
    // Tests nFees, the amount really paid, where the rules above use the modified fee, so a delta
    // cannot make a payment look absurd.
    if (fRejectAbsurdFee && nFees > nRelayFee * ABSURD_FEE_FACTOR) {
        return state.Invalid(false, REJECT_HIGHFEE, "absurdly-high-fee",
                             FormatToString("%d > %d", nFees, nRelayFee * ABSURD_FEE_FACTOR));
    }
    return true;
}

// What a replacement evicts: every conflicting entry with its descendants, their fees and size.
struct Replacement {
    CTxMemPool::setEntries allConflicting;
    CAmount nConflictingFees = 0;
    size_t nConflictingSize = 0;
};

// The replacement rules over the conflicting pool transactions. Requires pool.cs.
bool CheckReplacement(const CTxMemPool& pool, CValidationState& state, const CTransaction& tx,
                      const std::set<uint256>& setConflicts, CAmount nModifiedFees, size_t nSize,
                      Replacement& replacement)
{
    const std::string hash = tx.GetHash().ToString();
    const CFeeRate newFeeRate(nModifiedFees, nSize);
    std::set<uint256> setConflictsParents;
    CTxMemPool::setEntries setIterConflicting;
    uint64_t nConflictingCount = 0;
    for (const uint256& hashConflicting : setConflicts) {
        const auto mi = pool.mapTx.find(hashConflicting);
        // The conflict scan has released its pool lock, so a hash that is no longer in the pool is
        // skipped.
        if (mi == pool.mapTx.end()) continue;
        setIterConflicting.insert(mi);
        if (mi->GetCountWithDescendants() == 0) {
            return state.DoS(0,
                             error("AcceptToMemoryPool: rejecting replacement %s; cannot replace tx %s with untracked "
                                   "descendants",
                                   hash, hashConflicting.ToString()),
                             REJECT_NONSTANDARD, "too many potential replacements");
        }
        const CFeeRate oldFeeRate(mi->GetModifiedFee(), mi->GetTxSize());
        // Each direct conflict is compared by its own rate; its descendants' fees count in the
        // total further down. A larger fee alone is not enough: 3,000 for 1,000 bytes loses to
        // 1,000 for 250 bytes, 3 a byte against 4.
        if (newFeeRate <= oldFeeRate) {
            return state.DoS(0,
                             error("AcceptToMemoryPool: rejecting replacement %s; new feerate %s <= old feerate %s",
                                   hash, newFeeRate.ToString(), oldFeeRate.ToString()),
                             REJECT_INSUFFICIENTFEE, "insufficient fee");
        }
        for (const CTxIn& txin : mi->GetTx().vin) setConflictsParents.insert(txin.prevout.hash);
        nConflictingCount += mi->GetCountWithDescendants();
    }

    // The sum counts a descendant shared by two conflicts twice: two counts of 3 with one common
    // descendant give 6 for 5 entries. It can overstate the number but not understate it, and
    // testing it first bounds the walk below.
    if (nConflictingCount > MAX_REPLACEMENT_CANDIDATES) {
        return state.DoS(0,
                         error("AcceptToMemoryPool: rejecting replacement %s; too many potential replacements (%d > %d)",
                               hash, nConflictingCount, MAX_REPLACEMENT_CANDIDATES),
                         REJECT_NONSTANDARD, "too many potential replacements");
    }
    // Collected in a set, so that an entry reached from several conflicts adds its fee and size
    // once.
    for (const CTxMemPool::txiter& it : setIterConflicting) pool.CalculateDescendants(it, replacement.allConflicting);
    for (const CTxMemPool::txiter& it : replacement.allConflicting) {
        replacement.nConflictingFees += it->GetModifiedFee();
        replacement.nConflictingSize += it->GetTxSize();
    }

    // A replacement may only spend unconfirmed outputs that the replaced transactions spent.
    for (unsigned int j = 0; j < tx.vin.size(); j++) {
        const uint256& hashPrev = tx.vin[j].prevout.hash;
        // A confirmed parent is not in mapTx and passes. An unconfirmed one passes only if a
        // direct conflict spent from the same transaction, from whichever output, since only the
        // hash is compared.
        if (setConflictsParents.count(hashPrev) == 0 && pool.mapTx.find(hashPrev) != pool.mapTx.end()) {
            return state.DoS(0, error("AcceptToMemoryPool: replacement %s adds unconfirmed input, idx %d", hash, j),
                             REJECT_NONSTANDARD, "replacement-adds-unconfirmed");
        }
    }
    // The replacement must at least match the sum of all it evicts, descendants included; this
    // also keeps nDeltaFees from being negative.
    if (nModifiedFees < replacement.nConflictingFees) {
        return state.DoS(0,
                         error("AcceptToMemoryPool: rejecting replacement %s, less fees than conflicting txs; %s < %s",
                               hash, FormatAmount(nModifiedFees), FormatAmount(replacement.nConflictingFees)),
                         REJECT_INSUFFICIENTFEE, "insufficient fee");
    }
    const CAmount nDeltaFees = nModifiedFees - replacement.nConflictingFees;
    // It also pays for its own relay: if the relay fee for its size is 500 and the evicted entries
    // paid 2,000, it needs at least 2,500.
    if (nDeltaFees < minRelayTxFee.GetFee(nSize)) {
        return state.DoS(0,
                         error("AcceptToMemoryPool: rejecting replacement %s, not enough additional fees to relay; %s < %s",
                               hash, FormatAmount(nDeltaFees), FormatAmount(minRelayTxFee.GetFee(nSize))),
                         REJECT_INSUFFICIENTFEE, "insufficient fee");
    }
    return true;
}

} // namespace

bool AcceptToMemoryPoolWorker(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                              bool* pfMissingInputs, bool fOverrideMempoolLimit, bool fRejectAbsurdFee,
                              bool fDryRun, std::vector<COutPoint>& vCoinsToUncache)
{
    LOCK(cs_main);
    const uint256& hash = tx.GetHash();
    if (pfMissingInputs != nullptr) *pfMissingInputs = false;

    if (!CheckTransaction(tx, state)) return false;
    if (!ContextualCheckTransaction(tx, state, chainActive.Tip())) return false;
    if (tx.IsCoinBase()) return state.DoS(100, false, REJECT_INVALID, "coinbase");

    std::string reason;
    if (fRequireStandard && !IsStandardTransaction(tx, reason)) return state.Invalid(false, REJECT_NONSTANDARD, reason);
    // Version 2 turns on relative lock times (BIP 68), which are enforced only once the CSV
    // deployment is active.
    if (fRequireStandard && tx.nVersion >= 2 &&
        VersionBitsTipState(Params().GetConsensus(), Consensus::DEPLOYMENT_CSV) != THRESHOLD_ACTIVE) {
        return state.Invalid(false, REJECT_NONSTANDARD, "premature-version2-tx");
    }
    if (!CheckFinalTx(tx, STANDARD_LOCKTIME_VERIFY_FLAGS)) return state.Invalid(false, REJECT_NONSTANDARD, "non-final");
    if (pool.HasTransaction(hash)) return state.Invalid(false, REJECT_ALREADY_KNOWN, "txn-already-in-mempool");

    std::set<uint256> setConflicts;
    if (!CheckLocksAndConflicts(pool, state, tx, setConflicts)) return false;

    // dummy holds no coins. Once LoadInputs has put view back on it, view answers from its own
    // cache, and later steps cannot load further coins through it.
    CCoinsView dummy;
    CCoinsViewCache view(&dummy);
    CAmount nValueIn = 0;
    LockPoints lp;
    if (!LoadInputs(pool, state, tx, view, dummy, pfMissingInputs, nValueIn, lp, vCoinsToUncache)) return false;

    if (fRequireStandard && !HasStandardInputs(tx, view)) {
        return state.Invalid(false, REJECT_NONSTANDARD, "bad-txns-nonstandard-inputs");
    }

    const unsigned int nSigOps = GetLegacySigOpCount(tx) + GetP2SHSigOpCount(tx, view);
    const CAmount nFees = nValueIn - tx.GetValueOut();
    CAmount nModifiedFees = nFees;
    double dPriorityDelta = 0;
    // Adds what the pool has recorded for this hash to nModifiedFees, which the minimum, relay and
    // replacement rules use. nFees stays the amount paid and goes into the entry.
    pool.ApplyDeltas(hash, dPriorityDelta, nModifiedFees);
    CAmount inChainInputValue = 0;
    const double dPriority = view.GetPriority(tx, chainActive.Height(), inChainInputValue);
    bool fSpendsCoinbase = false;
    for (const CTxIn& txin : tx.vin) {
        if (view.AccessCoin(txin.prevout).IsCoinBase()) {
            fSpendsCoinbase = true;
            break;
        }
    }

    const CTxMemPoolEntry entry(tx, nFees, GetTimeSeconds(), dPriority, static_cast<unsigned int>(chainActive.Height()),
                                pool.HasNoPoolInputs(tx), inChainInputValue, fSpendsCoinbase, nSigOps, lp);
    const size_t nSize = entry.GetTxSize();

    // Zero for nBytesPerSigOp switches the density rule off and avoids dividing by zero. Otherwise
    // the division rounds down: at 20 bytes per operation, 399 bytes allow 19 operations and 400
    // allow 20.
    if (nSigOps > MAX_STANDARD_TX_SIGOPS || (nBytesPerSigOp != 0 && nSigOps > nSize / nBytesPerSigOp)) {
        return state.DoS(0, false, REJECT_NONSTANDARD, "bad-txns-too-many-sigops", false,
                         FormatToString("%d", nSigOps));
    }
    if (!CheckFees(pool, state, entry, nFees, nModifiedFees, fLimitFree, fRejectAbsurdFee)) return false;

    // The pool lock is held from the ancestor walk on, so that the collected entries stay valid
    // until the insertion.
    {
        LOCK(pool.cs);
        CTxMemPool::setEntries setAncestors;
        std::string errString;
        // The size options are in thousands of bytes, hence the factors of 1000.
        if (!pool.CollectAncestors(entry, setAncestors, GetArgInt64("-limitancestorcount", DEFAULT_ANCESTOR_LIMIT),
                                   GetArgInt64("-limitancestorsize", DEFAULT_ANCESTOR_SIZE_LIMIT) * 1000,
                                   GetArgInt64("-limitdescendantcount", DEFAULT_DESCENDANT_LIMIT),
                                   GetArgInt64("-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_LIMIT) * 1000,
                                   errString)) {
            return state.DoS(0, false, REJECT_NONSTANDARD, "too-long-mempool-chain", false, errString);
        }
        // Replacing a transaction removes its descendants too, so a candidate that descends from
        // one it replaces would lose its own input. Passing this loop also proves that no ancestor
        // is about to be evicted: one descending from a conflict would have brought that conflict
        // into setAncestors.
        for (const CTxMemPool::txiter& ancestorIt : setAncestors) {
            const uint256& hashAncestor = ancestorIt->GetTx().GetHash();
            if (setConflicts.count(hashAncestor) != 0) {
                return state.DoS(10,
                                 error("AcceptToMemoryPool: %s spends conflicting transaction %s", hash.ToString(),
                                       hashAncestor.ToString()),
                                 REJECT_INVALID, "bad-txns-spends-conflicting-tx");
            }
        }

        Replacement replacement;
        if (!setConflicts.empty() &&
            !CheckReplacement(pool, state, tx, setConflicts, nModifiedFees, nSize, replacement)) {
            return false;
        }

        // A dry run ends before any script is run, so its true says nothing about the signatures.
        if (fDryRun) return true;

        if (!CheckInputs(tx, state, view, true, STANDARD_SCRIPT_VERIFY_FLAGS, true)) return false;
        // Every mandatory flag is a standard one: passing the standard set must pass this one.
        if (!CheckInputs(tx, state, view, true, MANDATORY_SCRIPT_VERIFY_FLAGS, true)) {
            return error("%s: BUG! PLEASE REPORT THIS! ConnectInputs failed against MANDATORY but not STANDARD flags "
                         "%s, %s",
                         "AcceptToMemoryPoolWorker", hash.ToString(), FormatStateMessage(state));
        }

        for (const CTxMemPool::txiter& it : replacement.allConflicting) {
            LogPrint("mempool", "replacing tx %s with %s for %s FRX additional fees, %d delta bytes\n",
                     it->GetTx().GetHash().ToString(), hash.ToString(),
                     FormatAmount(nModifiedFees - replacement.nConflictingFees),
                     static_cast<int>(nSize) - static_cast<int>(replacement.nConflictingSize));
        }
        // The old spenders must go first, because mapNextTx holds one spender for each outpoint.
        // The entries in setAncestors survive, being disjoint from the evicted ones.
        pool.RemoveStaged(replacement.allConflicting);
        pool.AddUnchecked(hash, entry, setAncestors, !IsInitialBlockDownload());
        if (fAddressIndex) pool.AddAddressIndex(entry, view);
        if (fSpentIndex) pool.AddSpentIndex(entry, view);

        if (!fOverrideMempoolLimit) {
            LimitMempoolSizeFromOptions(pool);
            // Trimming may choose the transaction just added, so its presence is checked again. A
            // caller that overrides the limit skips this and can leave the pool above it.
            if (!pool.HasTransaction(hash)) return state.DoS(0, false, REJECT_INSUFFICIENTFEE, "mempool full");
        }
    }

    // Raised after the pool.cs lock of the block above is released, but with cs_main still held;
    // the null pointer says that the transaction is not in a block.
    GetMainSignals().SyncTransaction(tx, nullptr);
    return true;
}

bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                        bool* pfMissingInputs, bool fOverrideMempoolLimit, bool fRejectAbsurdFee, bool fDryRun)
{
    LOCK(cs_main);
    std::vector<COutPoint> vCoinsToUncache;
    const bool fAccepted = AcceptToMemoryPoolWorker(pool, state, tx, fLimitFree, pfMissingInputs,
                                                    fOverrideMempoolLimit, fRejectAbsurdFee, fDryRun, vCoinsToUncache);
    if (!fAccepted || fDryRun) {
        if (!fAccepted) {
            LogPrint("mempool", "%s: %s %s\n", "AcceptToMemoryPool", tx.GetHash().ToString(), state.GetRejectReason());
        }
        // Coins loaded just for this attempt are dropped, so that a run of refused transactions
        // does not fill the cache. A dry run adds no pool entry either, so its coins go too.
        for (const COutPoint& outpoint : vCoinsToUncache) pcoinsTip->Uncache(outpoint);
    }
    // The attempt may have grown the coins cache past its budget. A failed flush has stopped the
    // node through AbortNode; the transaction's own answer stands.
    CValidationState stateDummy;
    (void)FlushStateToDisk(stateDummy, FLUSH_STATE_PERIODIC);
    return fAccepted;
}

void LimitMempoolSize(CTxMemPool& pool, size_t nLimit, int64_t nAge)
{
    // Entries older than nAge seconds go first, which may already bring the pool under nLimit and
    // leave less to trim.
    const int nExpired = pool.Expire(GetTimeSeconds() - nAge);
    if (nExpired != 0) LogPrint("mempool", "Expired %i transactions from the memory pool\n", nExpired);

    std::vector<COutPoint> vNoSpendsRemaining;
    pool.TrimToSize(nLimit, &vNoSpendsRemaining);
    for (const COutPoint& outpoint : vNoSpendsRemaining) pcoinsTip->Uncache(outpoint);
}

void LimitMempoolSizeFromOptions(CTxMemPool& pool)
{
    LimitMempoolSize(pool, MaxMempoolBytes(), MempoolExpirySeconds());
}
