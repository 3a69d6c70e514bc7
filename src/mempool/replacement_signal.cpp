#include "mempool/replacement_signal.h"

#include "primitives/transaction.h"

#include <algorithm>

bool SignalsOptInReplacement(const CTransaction& tx)
{
    return std::any_of(tx.vin.begin(), tx.vin.end(),
                       [](const CTxIn& txin) { return txin.nSequence <= MAX_REPLACEABLE_SEQUENCE; });
}
