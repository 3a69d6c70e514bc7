/*
 * Applies a transaction to a coins cache by spending its inputs first and then adding its outputs
 * through AddCoins. The overloads differ in how they find the coins and whether the caller keeps
 * the undo entries.
 */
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
            // The entry is appended first so that SpendCoin can write the spent coin straight into
            // it.
            txundo.vspent.emplace_back();
            const bool fSpent = inputs.SpendCoin(txin.prevout, &txundo.vspent.back());
            // The spend stays outside the assert, so it still happens where asserts are compiled
            // out.
            assert(fSpent);
            (void)fSpent;
        }
    }
    AddCoins(inputs, tx, nHeight);
}

void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, const InputCoins& coins, CTxSpentCoins& txundo,
                 int nHeight)
{
    assert(!tx.IsCoinBase() && coins.size() == tx.vin.size());
    // Entries already in txundo are kept: with 3 present and 2 inputs, the new ones go to indexes
    // 3 and 4.
    const size_t nFirst = txundo.vspent.size();
    txundo.vspent.resize(nFirst + tx.vin.size());
    for (size_t i = 0; i < tx.vin.size(); i++) {
        inputs.SpendFetchedCoin(tx.vin[i].prevout, *coins[i], &txundo.vspent[nFirst + i]);
    }
    AddCoins(inputs, tx, nHeight);
}

void UpdateCoins(const CTransaction& tx, CCoinsViewCache& inputs, int nHeight)
{
    CTxSpentCoins txundo;
    UpdateCoins(tx, inputs, txundo, nHeight);
}
