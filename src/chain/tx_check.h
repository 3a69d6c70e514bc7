// The checks a transaction must pass on its own, before any coin or chain is looked at.
#ifndef ZORVANE_CHAIN_TX_CHECK_H
#define ZORVANE_CHAIN_TX_CHECK_H

class CBlockIndex;
class CTransaction;
class CValidationState;

// Context-free validity: inputs and outputs present, size within MAX_TX_SIZE, output values and
// their sum within 0..MAX_MONEY, no outpoint spent twice, a coinbase script of 2 to 100 bytes and
// no null outpoint elsewhere. Stops at the first failure: false with state set (REJECT_INVALID,
// DoS 10 or 100). Touches no shared state.
bool CheckTransaction(const CTransaction& tx, CValidationState& state);

// The size rule of the mip0001 deployment for a transaction in the block after pindexPrev (the tip
// for the mempool): once the deployment is active there, at most MAX_TX_SIZE_MIP0001 bytes
// ("bad-txns-oversize", DoS 100). Requires cs_main (the node's version-bits cache).
bool ContextualCheckTransaction(const CTransaction& tx, CValidationState& state, const CBlockIndex* pindexPrev);

#endif // ZORVANE_CHAIN_TX_CHECK_H
