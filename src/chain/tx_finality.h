// Absolute lock times: whether a transaction may be included in a block at a given height and time.
#ifndef ZORVANE_CHAIN_TX_FINALITY_H
#define ZORVANE_CHAIN_TX_FINALITY_H

#include <cstdint>

class CTransaction;

// A lock time of 0, or one below the block height (lock times under LOCKTIME_THRESHOLD) or the
// block time (the others), is final; any other lock time is final only when every input's sequence
// is CTxIn::SEQUENCE_FINAL. Touches no shared state.
bool IsFinalTx(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime);

// Finality in the block after the active tip: at its height, and at the tip's median time past
// when flags (not negative) has LOCKTIME_MEDIAN_TIME_PAST (the chain must then have a tip), else
// at the network-adjusted time. Requires cs_main.
bool CheckFinalTx(const CTransaction& tx, int flags = -1);

#endif // ZORVANE_CHAIN_TX_FINALITY_H
