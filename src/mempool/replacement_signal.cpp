/*
 * Answers whether a transaction may be replaced, from its own input sequence numbers first and
 * then from those of its unconfirmed ancestors. The ancestor walk runs only when the transaction
 * itself does not signal.
 */
#include "mempool/replacement_signal.h"

#include "mempool/mempool_limits.h"
#include "mempool/txmempool.h"
#include "primitives/transaction.h"

#include <algorithm>
#include <stdexcept>
#include <string>

bool SignalsOptInReplacement(const CTransaction& tx)
{
    // 0xfffffffd signals, 0xfffffffe does not; one signalling input is enough, and a transaction
    // without inputs gives false.
    return std::any_of(tx.vin.begin(), tx.vin.end(),
                       [](const CTxIn& txin) { return txin.nSequence <= MAX_REPLACEABLE_SEQUENCE; });
}

bool IsOptInReplaceable(const CTxMemPoolEntry& entry, const CTxMemPool& pool)
{
    if (SignalsOptInReplacement(entry.GetTx())) return true;

    // The ancestors come from the entry's links, which only a pool entry has.
    if (!pool.HasTransaction(entry.GetTx().GetHash())) {
        throw std::runtime_error("Cannot determine RBF opt-in signal for non-mempool transaction\n");
    }

    CTxMemPool::setEntries setAncestors;
    std::string errString;
    // With all four limits disabled no limit can cut the walk short, so the result and errString
    // are not read.
    pool.CollectAncestors(entry, setAncestors, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT, NO_PACKAGE_LIMIT,
                          errString, false);
    return std::any_of(setAncestors.begin(), setAncestors.end(),
                       [](const CTxMemPool::txiter& it) { return SignalsOptInReplacement(it->GetTx()); });
}
