// The checks a transaction must pass on its own, before any coin or chain is looked at.
#ifndef ZORVANE_CHAIN_TX_CHECK_H
#define ZORVANE_CHAIN_TX_CHECK_H

class CTransaction;
class CValidationState;

// Context-free validity: inputs and outputs present, size within MAX_TX_SIZE, output values and
// their sum within 0..MAX_MONEY, no outpoint spent twice, a coinbase script of 2 to 100 bytes and
// no null outpoint elsewhere. Stops at the first failure: false with state set (REJECT_INVALID,
// DoS 10 or 100). Touches no shared state.
bool CheckTransaction(const CTransaction& tx, CValidationState& state);

#endif // ZORVANE_CHAIN_TX_CHECK_H
