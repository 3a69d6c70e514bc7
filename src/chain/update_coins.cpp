#include "chain/update_coins.h"

#include "primitives/coins.h"
#include "primitives/transaction.h"
#include "primitives/undo.h"

#include <cassert>

void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, CTxSpentCoins& txundo, int nHeight)
{
    if (!tx.IsCoinBase()) {
        txundo.vspent.reserve(tx.vin.size());
        for (const CTxIn& txin : tx.vin) {
            txundo.vspent.emplace_back();
            const bool fSpent = inputs.SpendCoin(txin.prevout, &txundo.vspent.back());
            assert(fSpent);
            (void)fSpent;
        }
    }
    AddCoins(inputs, tx, nHeight);
}

void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, int nHeight)
{
    CTxSpentCoins txundo;
    UpdateCoins(tx, inputs, txundo, nHeight);
}
