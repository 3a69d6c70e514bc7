// Applying a transaction to a coins cache: its inputs' coins are spent, its outputs become coins.
#ifndef ZORVANE_CHAIN_UPDATE_COINS_H
#define ZORVANE_CHAIN_UPDATE_COINS_H

#include "primitives/coins.h"

class CTransaction;
class CTxSpentCoins;

// Spends every input's coin into txundo (one entry per input, in input order; nothing for a
// coinbase), then adds the outputs as coins at nHeight. The inputs must have been checked: a
// coin no view knows is an assertion failure.
void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, CTxSpentCoins& txundo, int nHeight);

// The same for inputs whose coins FetchInputs handed out as coins, the view unchanged since: each
// is spent without looking it up again.
void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, const InputCoins& coins, CTxSpentCoins& txundo,
                 int nHeight);

// The same with the undo entries discarded.
void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, int nHeight);

#endif // ZORVANE_CHAIN_UPDATE_COINS_H
