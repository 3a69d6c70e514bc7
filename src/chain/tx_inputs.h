// The value rules of a transaction against the coins it spends.
#ifndef ZORVANE_CHAIN_TX_INPUTS_H
#define ZORVANE_CHAIN_TX_INPUTS_H

#include "primitives/coins.h"

class CTransaction;
class CValidationState;

namespace Consensus {

// Every input's coin is present in inputs, no coinbase coin is spent fewer than COINBASE_MATURITY
// blocks after its own (nSpendHeight is the height of the spending block), input values and
// their sum lie within 0..MAX_MONEY, and they cover the outputs with a fee within range. On
// failure false with state set: missing inputs are invalid without code or score ("Inputs
// unavailable" as debug message), premature coinbase spends REJECT_INVALID without score, value
// faults REJECT_INVALID with DoS 100. tx must have passed CheckTransaction (its output sum is in
// range; otherwise CTransaction::GetValueOut throws std::runtime_error).
bool CheckTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, int nSpendHeight);

// The same rules from the coins FetchInputs handed back for every input of tx.
bool CheckTxInputs(const CTransaction& tx, CValidationState& state, const InputCoins& coins, int nSpendHeight);

} // namespace Consensus

// FetchInputs of tx from inputs; a missing input sets state as CheckTxInputs does and is false.
bool FetchTxInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs,
                   InputCoins& coins);

// The height of a block that would spend from inputs: its best block's height plus one. Takes
// cs_main; the best block must be in mapBlockIndex (asserted).
int GetSpendHeight(const CCoinsViewCache& inputs);

#endif // ZORVANE_CHAIN_TX_INPUTS_H
