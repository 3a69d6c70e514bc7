#include "chain/tx_finality.h"

#include "primitives/transaction.h"

bool IsFinalTx(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime)
{
    if (tx.nLockTime == 0) return true;
    const int64_t nLockTime = tx.nLockTime;
    const int64_t nBound = nLockTime < LOCKTIME_THRESHOLD ? static_cast<int64_t>(nBlockHeight) : nBlockTime;
    if (nLockTime < nBound) return true;
    for (const CTxIn& txin : tx.vin) {
        if (txin.nSequence != CTxIn::SEQUENCE_FINAL) return false;
    }
    return true;
}
