/*
 * Compares a transaction's lock time with a block's height or time. CheckFinalTx works out both
 * for the next block from the active chain and leaves the decision to IsFinalTx.
 */
#include "chain/tx_finality.h"

#include "chain/chainstate_globals.h"
#include "chain/consensus_limits.h"
#include "primitives/transaction.h"
#include "util/adjusted_time.h"

bool IsFinalTx(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime)
{
    if (tx.nLockTime == 0) return true;
    const int64_t nLockTime = tx.nLockTime;
    const int64_t nBound = nLockTime < LOCKTIME_THRESHOLD ? static_cast<int64_t>(nBlockHeight) : nBlockTime;
    // The comparison is strict: a lock time of 100 does not pass here at height 100 but does at
    // 101.
    if (nLockTime < nBound) return true;
    for (const CTxIn& txin : tx.vin) {
        if (txin.nSequence != CTxIn::SEQUENCE_FINAL) return false;
    }
    return true;
}

bool CheckFinalTx(const CTransaction& tx, int flags)
{
    const int nBlockHeight = chainActive.Height() + 1;
    // The default flags of -1 have every bit set, so without the sign test they would select the
    // median time.
    const bool fMedianTimePast = flags >= 0 && (flags & LOCKTIME_MEDIAN_TIME_PAST);
    const int64_t nBlockTime = fMedianTimePast ? chainActive.Tip()->GetMedianTimePast() : GetNetworkAdjustedTime();
    return IsFinalTx(tx, nBlockHeight, nBlockTime);
}
