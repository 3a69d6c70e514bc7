// Signature-operation counts of a transaction, which bound the verification work of a block.
#ifndef ZORVANE_CHAIN_SIGOPS_H
#define ZORVANE_CHAIN_SIGOPS_H

#include "primitives/coins.h"

class CTransaction;

// The inaccurate counts (CHECKMULTISIG counts 20) of every input script and every output script.
unsigned int GetLegacySigOpCount(const CTransaction& tx);

// The signature operations of the redeem scripts of the inputs that spend pay-to-script-hash
// outputs; 0 for a coinbase. Every input's coin must be present and unspent in inputs (asserted):
// call after the inputs were checked.
unsigned int GetP2SHSigOpCount(const CTransaction& tx, const CCoinsViewCache& inputs);

// The same count from the coins FetchInputs handed back for every input of tx.
unsigned int GetP2SHSigOpCount(const CTransaction& tx, const InputCoins& coins);

#endif // ZORVANE_CHAIN_SIGOPS_H
